/*
 * Checks that a DashboardCard owns the widgets put in its badge and action slots, where it places
 * them on the title row, and how highlighting and hovering change its colours. Ownership is
 * watched through QPointer, which turns null when its widget is deleted. Hovering is driven by
 * events sent straight to the card, so the real pointer plays no part.
 */
#include "ui/kit/dashboard_card.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using namespace glimmora;

class TestDashboardCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    // Badge and action are owned: replacing or removing one deletes the old widget.
    void slotsOwnTheirWidgets_data() {
        QTest::addColumn<bool>("badgeSlot");
        QTest::newRow("badge") << true;
        QTest::newRow("action") << false;
    }

    void slotsOwnTheirWidgets() {
        QFETCH(bool, badgeSlot);
        DashboardCard card(QStringLiteral("AI Image Setup"), QStringLiteral("auto_awesome"));
        // Together with current below, picks the slot by the row's flag, so both slots go through
        // the same steps.
        const auto put = [&](QWidget* widget) {
            badgeSlot ? card.setBadge(widget) : card.setAction(widget);
        };
        const auto current = [&] { return badgeSlot ? card.badge() : card.action(); };

        QPointer<QLabel> first = new QLabel(QStringLiteral("first"));
        put(first);
        QCOMPARE(first->parentWidget(), &card);
        QCOMPARE(current(), first.data());

        // The same widget again stays.
        put(first);
        // Guards against a setter that deletes the old widget before noticing that it is also the
        // new one.
        QVERIFY(first);

        QPointer<QLabel> second = new QLabel(QStringLiteral("second"));
        put(second);
        // No event loop runs in between, so the old widget must be deleted before the setter
        // returns; a deleteLater would leave the pointer set.
        QVERIFY(!first);
        QCOMPARE(current(), second.data());

        put(nullptr);
        QVERIFY(!second);
        QCOMPARE(current(), nullptr);
    }

    // Title, badge right after it, the action at the far right of the row.
    void titleRowOrder() {
        DashboardCard card(QStringLiteral("Design Summary"), QStringLiteral("palette"));
        card.resize(600, 300);
        auto* badge = new QLabel(QStringLiteral("BADGE"));
        auto* action = new QLabel(QStringLiteral("EDIT"));
        // The action goes in before the badge, so their order on the row must come from the slots
        // and not from the order of the calls.
        card.setAction(action);
        card.setBadge(badge);
        auto* content = new QLabel(QStringLiteral("content"));
        card.contentLayout()->addWidget(content);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));

        QVERIFY(badge->geometry().left() < action->geometry().left());
        // With a width of 600 the action must end beyond 540, which leaves room for padding, and
        // the badge must end before 300.
        QVERIFY(action->geometry().right() > card.width() - 60);
        QVERIFY(badge->geometry().right() < card.width() / 2);
        QVERIFY(content->geometry().top() > badge->geometry().bottom());
    }

    void highlightedCardTakesTheAccent() {
        DashboardCard card(QStringLiteral("Live Wall Preview"), QStringLiteral("image"));
        const QColor plain = card.borderColor();
        // If the resting border were already the accent, the comparison after highlighting would
        // prove nothing.
        QVERIFY(plain != Theme::color(Theme::accent));
        card.setHighlighted(true);
        QVERIFY(card.isHighlighted());
        QCOMPARE(card.borderColor(), Theme::color(Theme::accent));
        card.setHighlighted(false);
        QCOMPARE(card.borderColor(), plain);
    }

    void brightensUnderTheMouse() {
        DashboardCard card(QStringLiteral("Export Event"), QStringLiteral("download"));
        const QColor rest = card.fillColor();
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(&card, &enter);
        QVERIFY(card.isHovered());
        // Compared right after the event, so the card must change its fill at once, without a
        // fade.
        QVERIFY(card.fillColor().lightness() > rest.lightness());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&card, &leave);
        QCOMPARE(card.fillColor(), rest);
    }
};

QTEST_MAIN(TestDashboardCard)
#include "test_dashboard_card.moc"
