#include "ui/kit/pill_badge.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QTest>

using namespace glimmora;

class TestPillBadge : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    // The AI card's badge switches between words and colours in place.
    void followsItsWordAndColour() {
        PillBadge badge(QStringLiteral("ENABLED"), Theme::color(Theme::live));
        const int enabledWidth = badge.sizeHint().width();
        badge.setText(QStringLiteral("DISABLED"));
        badge.setColor(Theme::color(Theme::paused));
        QCOMPARE(badge.text(), QStringLiteral("DISABLED"));
        QVERIFY(badge.sizeHint().width() > enabledWidth);

        badge.resize(badge.sizeHint());
        const QImage image = badge.grab().toImage();
        // The dot, left of the word, in the badge's colour.
        const int midY = image.height() / 2;
        bool found = false;
        for (int x = 0; x < image.width() / 3 && !found; ++x) {
            found = image.pixelColor(x, midY) == Theme::color(Theme::paused);
        }
        QVERIFY(found);
    }
};

QTEST_MAIN(TestPillBadge)
#include "test_pill_badge.moc"
