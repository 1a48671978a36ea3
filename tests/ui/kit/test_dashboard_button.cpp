/*
 * Checks when a DashboardButton may act, how it looks and how it sizes itself to its label. The
 * button is enabled while it has an action and is not busy, and the tests set those two in
 * different orders and count how often the action runs. The counters are locals captured by
 * reference, so they show at once whether a click got through. The press and focus tests put the
 * button in a shown host window; the others work on a button that is never shown.
 */
#include "ui/kit/dashboard_button.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;

class TestDashboardButton : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void clickRunsTheActionOnce() {
        DashboardButton button(QStringLiteral("REFRESH"), QStringLiteral("refresh"),
                               DashboardButtonKind::Secondary);
        int runs = 0;
        button.setAction([&runs] { ++runs; });
        QVERIFY(button.isEnabled());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 1);
        // The action stays set after a run, so a further click runs it again.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 2);
    }

    void keyboardRunsTheAction_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }

    void keyboardRunsTheAction() {
        QFETCH(int, key);
        DashboardButton button(QStringLiteral("START SERVER"), QStringLiteral("play_arrow"),
                               DashboardButtonKind::Primary);
        int runs = 0;
        button.setAction([&runs] { ++runs; });
        // QTest delivers the key to the widget it is given, so the button needs neither a window
        // nor focus here.
        QTest::keyClick(&button, Qt::Key(key));
        QCOMPARE(runs, 1);
    }

    // A button that cannot act is disabled, and a click on it does nothing.
    void inactiveButtonIgnoresClicks_data() {
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("busy");
        QTest::newRow("no action") << false << false;
        QTest::newRow("busy") << true << true;
        // Either reason alone disables the button, as the two rows above show; this one has both
        // at once.
        QTest::newRow("busy without action") << false << true;
    }

    void inactiveButtonIgnoresClicks() {
        QFETCH(bool, withAction);
        QFETCH(bool, busy);
        DashboardButton button(QStringLiteral("EXPORT DATA"), QStringLiteral("download"),
                               DashboardButtonKind::Primary);
        int runs = 0;
        if (withAction) {
            button.setAction([&runs] { ++runs; });
        }
        // In the "no action" row this passes false, and ending a busy state must not enable a
        // button that has nothing to run.
        button.setBusy(busy);
        QCOMPARE(button.isBusy(), busy);
        QVERIFY(!button.isEnabled());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 0);
        // Forced on from outside, it still does not act.
        button.setEnabled(true);
        // click() does nothing on a disabled button. Enabling it first means that what stops the
        // action now is the button's own check, not Qt's.
        button.click();
        QCOMPARE(runs, 0);
    }

    // Going busy must not lose the action: it runs again afterwards without being set a second
    // time.
    void busyEndsAndActionReturns() {
        DashboardButton button(QStringLiteral("EXPORT DATA"), QStringLiteral("download"),
                               DashboardButtonKind::Primary);
        int runs = 0;
        button.setAction([&runs] { ++runs; });
        button.setBusy(true);
        button.setBusy(false);
        QVERIFY(button.isEnabled());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 1);

        // An empty action counts as none, so it disables the button and drops the earlier one.
        button.setAction({});
        QVERIFY(!button.isEnabled());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 1);
    }

    // The export button's action marks it busy at once; a second click in a hurry is lost.
    void actionThatGoesBusyRunsOnce() {
        DashboardButton button(QStringLiteral("EXPORT DATA"), QStringLiteral("download"),
                               DashboardButtonKind::Primary);
        int runs = 0;
        // Runs in the middle of the click and changes the very button that is being clicked, so
        // the button must cope with being disabled and relabelled before its own click handling
        // has ended.
        button.setAction([&] {
            ++runs;
            button.setBusy(true);
            button.setLabel(QStringLiteral("EXPORTING…"));
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 1);
        QCOMPARE(button.label(), QStringLiteral("EXPORTING…"));
        // The button was disabled during its own click, and must not be left stuck at the pressed
        // scale. It is compared directly, with no time allowed for an animation.
        QCOMPARE(button.scale(), 1.0);
    }

    void kindColours_data() {
        QTest::addColumn<DashboardButtonKind>("kind");
        QTest::addColumn<QColor>("fill");
        // The first four fills are opaque, since QColor's alpha defaults to 255. The secondary one
        // is white at alpha 8, about 3 percent.
        QTest::newRow("primary") << DashboardButtonKind::Primary << QColor(0x80, 0x6B, 0xFF);
        QTest::newRow("success") << DashboardButtonKind::Success << QColor(0x42, 0xC9, 0x93);
        QTest::newRow("warning") << DashboardButtonKind::Warning << QColor(0xFF, 0xB6, 0x5C);
        QTest::newRow("danger") << DashboardButtonKind::Danger << QColor(0xFF, 0x64, 0x7C);
        QTest::newRow("secondary") << DashboardButtonKind::Secondary << QColor(255, 255, 255, 8);
    }

    void kindColours() {
        QFETCH(DashboardButtonKind, kind);
        QFETCH(QColor, fill);
        DashboardButton button(QStringLiteral("LABEL"), QStringLiteral("edit"), kind);
        QCOMPARE(button.kind(), kind);
        QCOMPARE(button.fillColor(), fill);
    }

    void shrinksWhilePressed() {
        QWidget host;
        auto* button = new DashboardButton(QStringLiteral("HOLD EVENT"), QStringLiteral("pause"),
                                           DashboardButtonKind::Warning, &host);
        // Even an action that does nothing is needed: without one the button is disabled and would
        // not react to the press.
        button->setAction([] {});
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::mousePress(button, Qt::LeftButton);
        // The scale is animated, so it is polled, and the button is released once it has fully
        // shrunk.
        QTRY_COMPARE(button->scale(), DashboardButton::pressedScale);
        QTest::mouseRelease(button, Qt::LeftButton);
        QTRY_COMPARE(button->scale(), 1.0);
    }

    // At its size hint the whole label shows, with or without an icon; squeezed, it is elided.
    void labelFitsItsSizeHint_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::newRow("no icon") << QStringLiteral("OPEN LIVE WALL") << QString();
        QTest::newRow("icon") << QStringLiteral("EXPORT DATA") << QStringLiteral("download");
        QTest::newRow("long") << QStringLiteral("RESUME EVENT AND START SERVER")
                              << QStringLiteral("play_arrow");
    }

    void labelFitsItsSizeHint() {
        QFETCH(QString, label);
        QFETCH(QString, icon);
        DashboardButton button(label, icon, DashboardButtonKind::Primary);
        button.resize(button.sizeHint());
        QCOMPARE(button.shownLabel(), label);
        // The size hint leaves less than 30 pixels to spare, so this width must cut the label.
        // U+2026 is the ellipsis character that elision puts at the end.
        button.resize(button.sizeHint().width() - 30, button.height());
        QVERIFY(button.shownLabel().endsWith(QChar(0x2026)));
    }

    // Keyboard focus draws a ring around the pill; focus from a click does not.
    void focusRingFromTheKeyboardOnly() {
        QWidget host;
        auto* other = new QWidget(&host);
        other->setFocusPolicy(Qt::StrongFocus);
        auto* button =
            new DashboardButton(QStringLiteral("START SERVER"), QStringLiteral("play_arrow"),
                                DashboardButtonKind::Primary, &host);
        button->setAction([] {});
        button->resize(button->sizeHint());
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        other->setFocus();
        // At half height the pill reaches furthest left, so one pixel in from the edge lies on the
        // ring when it is drawn.
        const QPoint edge(1, button->height() / 2);
        // Taken while the other widget has the focus, as the look without a ring to compare with
        // later.
        const QColor plain = button->grab().toImage().pixelColor(edge);

        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->showsFocusRing());
        QCOMPARE(button->grab().toImage().pixelColor(edge).rgb(),
                 Theme::color(Theme::accentSoft).rgb());

        // The focus has to leave first. Calling setFocus on the widget that already has it does
        // nothing, so the mouse reason would not arrive and the ring from Tab would stay.
        other->setFocus();
        button->setFocus(Qt::MouseFocusReason);
        QVERIFY(button->hasFocus());
        QVERIFY(!button->showsFocusRing());
        QCOMPARE(button->grab().toImage().pixelColor(edge), plain);
    }

    void longerLabelWidens() {
        DashboardButton button(QStringLiteral("EXPORT DATA"), QStringLiteral("download"),
                               DashboardButtonKind::Primary);
        const int before = button.sizeHint().width();
        button.setLabel(QStringLiteral("EXPORTING THE WHOLE EVENT…"));
        QVERIFY(button.sizeHint().width() > before);
        // The longer label changes the width alone; the height stays fixed.
        QCOMPARE(button.sizeHint().height(), DashboardButton::buttonHeight);
    }
};

QTEST_MAIN(TestDashboardButton)
#include "test_dashboard_button.moc"
