/*
 * Drives a single card through rest, hover, press, focus and keys, and reads back the fill,
 * outline and scale it reports. The helpers build a card inside a host widget and send it enter
 * and leave events directly, so no test has to move the real pointer. Much of the look changes
 * gradually, so plain comparisons check what must hold at once, while retries and waits cover what
 * takes time to arrive. Tests of focus and keys first wait for the host window to be active.
 */
#include "ui/home/start_action_card.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;

namespace {

// The parent owns the card, so a host on the test's stack deletes it when the test ends.
StartActionCard* makeCard(StartActionCard::Kind kind, QWidget* parent,
                          const QString& description = QStringLiteral("Open an existing event.")) {
    return new StartActionCard(kind, QStringLiteral("add"), QStringLiteral("Title"), description,
                               parent);
}

// sendEvent() delivers before it returns, so the card has already handled the event when this
// function ends. hoverBrightensOverTime() relies on that to compare the colour straight after
// entering.
void hover(QWidget* widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), widget->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

} // namespace

class TestStartActionCard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    // Alpha runs to 255, so the secondary card's white fill at 10 is about 4 % opaque and its
    // outline at 31 about 12 %.
    void restingLook_data() {
        QTest::addColumn<StartActionCard::Kind>("kind");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("outline");
        QTest::newRow("primary") << StartActionCard::Kind::Primary << Theme::color(Theme::accent)
                                 << QColor(255, 255, 255, 40);
        QTest::newRow("secondary") << StartActionCard::Kind::Secondary << QColor(255, 255, 255, 10)
                                   << QColor(255, 255, 255, 31);
    }

    void restingLook() {
        QFETCH(StartActionCard::Kind, kind);
        QFETCH(QColor, fill);
        QFETCH(QColor, outline);
        // The host is never shown, so neither pointer nor focus has touched the card and these are
        // the values it starts with.
        QWidget host;
        auto* card = makeCard(kind, &host);
        QCOMPARE(card->fillColor(), fill);
        QCOMPARE(card->outlineColor(), outline);
        QCOMPARE(card->outlineWidth(), 1.0);
        QCOMPARE(card->scale(), 1.0);
    }

    void hoverBrightensOverTime_data() {
        QTest::addColumn<StartActionCard::Kind>("kind");
        QTest::newRow("primary") << StartActionCard::Kind::Primary;
        QTest::newRow("secondary") << StartActionCard::Kind::Secondary;
    }

    void hoverBrightensOverTime() {
        QFETCH(StartActionCard::Kind, kind);
        QWidget host;
        auto* card = makeCard(kind, &host);
        const QColor restFill = card->fillColor();
        const QColor restOutline = card->outlineColor();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The pointer may rest where the window opened; start from a settled card.
        hover(card, false);
        QTRY_COMPARE(card->fillColor(), restFill);

        hover(card, true);
        // Not a jump: the change runs over 180 ms.
        QCOMPARE(card->fillColor(), restFill);
        // The extra 80 ms let the change finish before the colour is read, even if the timer runs
        // a little late.
        QTest::qWait(StartActionCard::hoverDurationMs + 80);
        const QColor hoverFill = card->fillColor();
        // The secondary fill is white, whose lightness is already at its top of 255, so it can
        // only gain alpha. A coloured fill may grow lighter instead, and either counts as
        // brighter.
        QVERIFY(hoverFill.lightness() > restFill.lightness() ||
                hoverFill.alpha() > restFill.alpha());
        // Both kinds have a white outline at rest, so a stronger outline shows in its alpha.
        QVERIFY(card->outlineColor().alpha() > restOutline.alpha());

        hover(card, false);
        QTRY_COMPARE(card->fillColor(), restFill);
        QTRY_COMPARE(card->outlineColor(), restOutline);
    }

    void pressShrinksAndReleaseRestores() {
        QWidget host;
        auto* card = makeCard(StartActionCard::Kind::Primary, &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::mousePress(card, Qt::LeftButton);
        // The release comes only once the full pressed scale is reached. Releasing earlier could
        // let the test pass without the card ever having shrunk that far.
        QTRY_COMPARE(card->scale(), StartActionCard::pressedScale);
        QTest::mouseRelease(card, Qt::LeftButton);
        QTRY_COMPARE(card->scale(), 1.0);
    }

    // A width of 2.0 is the ring, 1.0 the resting outline. Focus that comes by Tab, Backtab or a
    // shortcut shows it; focus from the mouse, from code or from the window becoming active does
    // not.
    void onlyKeyboardFocusShowsTheRing_data() {
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<qreal>("width");
        QTest::newRow("tab") << Qt::TabFocusReason << 2.0;
        QTest::newRow("backtab") << Qt::BacktabFocusReason << 2.0;
        QTest::newRow("shortcut") << Qt::ShortcutFocusReason << 2.0;
        QTest::newRow("window activation") << Qt::ActiveWindowFocusReason << 1.0;
        QTest::newRow("mouse") << Qt::MouseFocusReason << 1.0;
        QTest::newRow("program") << Qt::OtherFocusReason << 1.0;
    }

    void onlyKeyboardFocusShowsTheRing() {
        QFETCH(Qt::FocusReason, reason);
        QFETCH(qreal, width);
        QWidget host;
        auto* other = new QWidget(&host);
        other->setFocusPolicy(Qt::StrongFocus);
        auto* card = makeCard(StartActionCard::Kind::Secondary, &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        // Focus starts elsewhere so that the card really gains it with the reason under test.
        // Setting focus on a widget that already has it sends no new focus event.
        other->setFocus();
        card->setFocus(reason);
        QVERIFY(card->hasFocus());
        // The width must be right at once, whereas the ring's colour below is given time to
        // arrive.
        QCOMPARE(card->outlineWidth(), width);
        if (width == 2.0) {
            QTRY_COMPARE(card->outlineColor(), Theme::color(Theme::accentSoft));
        }

        // Typing shows the ring however focus arrived; losing focus hides it.
        QTest::keyClick(card, Qt::Key_Shift);
        // Shift activates nothing, so the ring is the only effect to expect. In the keyboard rows
        // it is already there and must stay.
        QCOMPARE(card->outlineWidth(), 2.0);
        other->setFocus();
        QCOMPARE(card->outlineWidth(), 1.0);
        // rgb() leaves out the alpha, so this checks that the outline is white again, not how
        // opaque it is.
        QTRY_COMPARE(card->outlineColor().rgb(), qRgb(255, 255, 255));
    }

    void mouseClickTakesNoFocus() {
        QWidget host;
        auto* other = new QWidget(&host);
        other->setFocusPolicy(Qt::StrongFocus);
        auto* card = makeCard(StartActionCard::Kind::Primary, &host);
        // Without a layout both widgets start in the host's top left corner; moving the card down
        // keeps it from covering the other one.
        card->move(0, 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        other->setFocus();
        QTest::mouseClick(card, Qt::LeftButton);
        QVERIFY(other->hasFocus());
    }

    // Return and Enter are different key codes, for the main keyboard and the keypad, so each has
    // its own row. The letter shows that not just any key clicks.
    void keysActivate_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("clicks");
        QTest::newRow("space") << int(Qt::Key_Space) << 1;
        QTest::newRow("return") << int(Qt::Key_Return) << 1;
        QTest::newRow("enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("letter") << int(Qt::Key_A) << 0;
    }

    void keysActivate() {
        QFETCH(int, key);
        QFETCH(int, clicks);
        QWidget host;
        auto* card = makeCard(StartActionCard::Kind::Primary, &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        card->setFocus(Qt::TabFocusReason);
        QSignalSpy clicked(card, &QAbstractButton::clicked);
        QTest::keyClick(card, Qt::Key(key));
        // Leaves time for a late or second click to arrive. Without it, the count of 0 for the
        // letter could be read too early to prove anything.
        QTest::qWait(250);
        QCOMPARE(clicked.count(), clicks);
    }

    // The second row shows that a narrow card alone does not grow; the third needs text long
    // enough to wrap over more lines than the minimum height holds.
    void heightNeverBelowMinimumAndGrowsForLongText_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("taller");
        QTest::newRow("short, wide") << QStringLiteral("Open an existing event.") << 440 << false;
        QTest::newRow("short, narrow") << QStringLiteral("Open.") << 240 << false;
        QTest::newRow("long, narrow")
            << QStringLiteral("Set up a new event, its experience, its look, its prompts, its "
                              "printing and sharing, and everything guests will see on the day.")
            << 260 << true;
    }

    void heightNeverBelowMinimumAndGrowsForLongText() {
        QFETCH(QString, description);
        QFETCH(int, width);
        QFETCH(bool, taller);
        QWidget host;
        auto* card = makeCard(StartActionCard::Kind::Secondary, &host, description);
        // The height is asked for directly, so the host needs neither a layout nor to be shown.
        const int height = card->heightForWidth(width);
        QVERIFY(height >= StartActionCard::minimumCardHeight);
        // Together with the check above, a row that is not taller must give exactly the minimum
        // height.
        QCOMPARE(height > StartActionCard::minimumCardHeight, taller);
        QVERIFY(card->minimumSizeHint().height() >= StartActionCard::minimumCardHeight);
    }
};

QTEST_MAIN(TestStartActionCard)
#include "test_start_action_card.moc"
