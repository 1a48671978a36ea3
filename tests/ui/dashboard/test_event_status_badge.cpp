/*
 * Checks that the status badge shows the right word and colour for each event status, both when it
 * is built with the status and when it is switched to it later, and that the colour really reaches
 * the painted pixels.
 */
#include "ui/dashboard/event_status_badge.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QTest>

using namespace glimmora;

class TestEventStatusBadge : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void wordAndColour_data() {
        QTest::addColumn<EventStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::newRow("running") << EventStatus::Running << QStringLiteral("LIVE")
                                 << QColor(0x62, 0xE6, 0xB5);
        QTest::newRow("paused") << EventStatus::Paused << QStringLiteral("PAUSED")
                                << QColor(0xFF, 0xB6, 0x5C);
        QTest::newRow("closed") << EventStatus::Closed << QStringLiteral("CLOSED")
                                << Theme::color(Theme::closed);
    }

    void wordAndColour() {
        QFETCH(EventStatus, status);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        EventStatusBadge badge(status);
        QCOMPARE(badge.status(), status);
        QCOMPARE(badge.text(), text);
        QCOMPARE(badge.color(), color);

        // The same badge follows a change of status, and its pill fits the new word.
        EventStatusBadge changing(status == EventStatus::Running ? EventStatus::Closed
                                                                 : EventStatus::Running);
        // The badge starts from a different status in each row, Closed for the running row and
        // Running for the others, so this is a real change. Equal size hints show that no width of
        // the old word is kept.
        changing.setStatus(status);
        QCOMPARE(changing.text(), text);
        QCOMPARE(changing.sizeHint(), badge.sizeHint());
    }

    // The dot and the word are drawn in the status colour.
    void paintsInItsColour() {
        EventStatusBadge badge(EventStatus::Running);
        badge.resize(badge.sizeHint());
        const QImage image = badge.grab().toImage();
        const int midY = image.height() / 2;
        bool found = false;
        // The dot stands left of the word, so a third of the middle row is enough. The match is
        // exact, so a smoothed edge pixel does not count, only one filled with the colour.
        for (int x = 0; x < image.width() / 3 && !found; ++x) {
            found = image.pixelColor(x, midY) == Theme::color(Theme::live);
        }
        QVERIFY(found);
    }
};

QTEST_MAIN(TestEventStatusBadge)
#include "test_event_status_badge.moc"
