/*
 * Drives ToggleSwitch the way a user and other code would: by mouse, by keyboard and by
 * setChecked(). Behaviour is read from the checked state and the toggled signal, looks from the
 * knob position, track colour and focus ring. Tests that need the animation or real focus put the
 * switch in a shown host window and wait for it to be exposed first. The last test saves a picture
 * of the states side by side.
 */
#include "support/screenshots.h"
#include "ui/kit/theme.h"
#include "ui/kit/toggle_switch.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;

class TestToggleSwitch : public QObject {
    Q_OBJECT

private slots:
    // Applied once for the whole class, because the track colours are compared with Theme's.
    void initTestCase() { Theme::apply(*qApp); }

    void clickToggles() {
        ToggleSwitch toggle;
        QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
        QVERIFY(toggle.isCheckable());
        QVERIFY(!toggle.isChecked());
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(toggle.isChecked());
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QVERIFY(!toggle.isChecked());
        // One signal per click, each carrying the new state: true for the first, false for the
        // second.
        QCOMPARE(toggled.size(), 2);
        QCOMPARE(toggled.at(0).at(0).toBool(), true);
        QCOMPARE(toggled.at(1).at(0).toBool(), false);
    }

    void spaceToggles() {
        ToggleSwitch toggle;
        QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
        QTest::keyClick(&toggle, Qt::Key_Space);
        QVERIFY(toggle.isChecked());
        QCOMPARE(toggled.size(), 1);
    }

    void disabledIgnoresClicksAndKeys() {
        ToggleSwitch toggle;
        toggle.setEnabled(false);
        // The spy is made after setEnabled(false), so it records only what the click and the key
        // cause.
        QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
        QTest::mouseClick(&toggle, Qt::LeftButton);
        QTest::keyClick(&toggle, Qt::Key_Space);
        QVERIFY(!toggle.isChecked());
        QCOMPARE(toggled.size(), 0);
    }

    // Shown, the knob slides to the accent end; hidden, it is set at once. setChecked() from
    // outside moves it as a click does.
    void knobFollowsTheState() {
        QWidget host;
        // The host owns this switch, while the hidden one below has no parent and is deleted by
        // hand.
        auto* toggle = new ToggleSwitch(&host);
        auto* hidden = new ToggleSwitch;
        hidden->setChecked(true);
        QCOMPARE(hidden->knobPosition(), 1.0);
        QCOMPARE(hidden->trackColor(), Theme::color(Theme::accent));
        delete hidden;

        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The knob position runs from 0.0, off, to 1.0, on. The track colour goes with it, from
        // surfaceHigh to accent.
        QCOMPARE(toggle->knobPosition(), 0.0);
        QCOMPARE(toggle->trackColor(), Theme::color(Theme::surfaceHigh));
        toggle->setChecked(true);
        // No events have been processed since setChecked(), so an animated knob cannot have
        // arrived yet. A jump straight to 1.0 would fail here.
        QVERIFY(toggle->knobPosition() < 1.0);
        // QTRY_COMPARE keeps the event loop running, which the animation needs to advance.
        QTRY_COMPARE(toggle->knobPosition(), 1.0);
        QCOMPARE(toggle->trackColor(), Theme::color(Theme::accent));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_COMPARE(toggle->knobPosition(), 0.0);
    }

    void focusRingForKeyboardOnly() {
        QWidget host;
        // A second widget that accepts focus, so that focus has somewhere to go when it leaves the
        // switch.
        auto* before = new QLabel(&host);
        before->setFocusPolicy(Qt::StrongFocus);
        auto* toggle = new ToggleSwitch(&host);
        // Children start at the host's top left corner, so the switch is moved down, clear of the
        // label.
        toggle->move(0, 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(toggle->focusPolicy(), Qt::TabFocus);
        // A click does not take focus at all.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!toggle->showsFocusRing());
        // The reason is passed on with the focus event, which makes this count as keyboard focus.
        // The wait is there because focus depends on the host window becoming active.
        toggle->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(toggle->hasFocus());
        QVERIFY(toggle->showsFocusRing());
        before->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(!toggle->hasFocus());
        QVERIFY(!toggle->showsFocusRing());
    }

    // Off, on, disabled off, disabled on and focused, for people to look at.
    void screenshot() {
        QWidget screen;
        screen.setAutoFillBackground(true);
        auto* grid = new QGridLayout(&screen);
        grid->setContentsMargins(20, 20, 20, 20);
        grid->setHorizontalSpacing(18);
        grid->setVerticalSpacing(12);
        const QStringList names{QStringLiteral("Off"), QStringLiteral("On"),
                                QStringLiteral("Disabled off"), QStringLiteral("Disabled on"),
                                QStringLiteral("Keyboard focus")};
        QList<ToggleSwitch*> toggles;
        for (int i = 0; i < names.size(); ++i) {
            auto* label = new QLabel(names.at(i), &screen);
            auto* toggle = new ToggleSwitch(&screen);
            // Rows count from 0: 1, 3 and 4 are on, 2 and 3 are disabled. Row 4 is thus on and
            // enabled, as it must be to take the focus below.
            toggle->setChecked(i == 1 || i == 3 || i == 4);
            toggle->setEnabled(i < 2 || i == 4);
            grid->addWidget(label, i, 0);
            grid->addWidget(toggle, i, 1);
            toggles.append(toggle);
        }
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Focus is given only once the window is up, and the ring is awaited so that the picture
        // cannot miss it.
        toggles.last()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(toggles.last()->showsFocusRing());
        const QString path =
            QDir(test::screenshotFolder()).filePath(QStringLiteral("toggle_switch.png"));
        QVERIFY(screen.grab().save(path));
        qInfo().noquote() << "Screenshot:" << path;
    }
};

QTEST_MAIN(TestToggleSwitch)
#include "test_toggle_switch.moc"
