/*
 * Checks BackButton as a control (size, activation, focus ring) and the arrow that
 * BackArrowPainter draws, the latter by reading pixels. The painter is first run alone in a 100 by
 * 100 image, where coordinates are easy to follow, and the last test grabs a whole button to see
 * the same arrow scaled and centred. Tests of clicks and focus show their window and wait for it
 * before sending input.
 */
#include "ui/kit/back_arrow_painter.h"
#include "ui/kit/back_button.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;

class TestBackButton : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void describesItselfAsBack() {
        BackButton button;
        QCOMPARE(button.toolTip(), QStringLiteral("Back"));
        QCOMPARE(button.accessibleName(), QStringLiteral("Back"));
        QCOMPARE(button.size(), QSize(40, 40));
        QCOMPARE(button.sizeHint(), QSize(40, 40));
    }

    void keepsItsSizeInALayout() {
        QWidget host;
        host.resize(400, 200);
        auto* button = new BackButton(&host);
        // A layout places its widgets through setGeometry, so this asks for 120 by 90 as a layout
        // might; the button must stay at 40 by 40.
        button->setGeometry(0, 0, 120, 90);
        QCOMPARE(button->size(), QSize(40, 40));
    }

    void activationEmitsClicked_data() {
        QTest::addColumn<int>("key");
        // Zero is no key here but the mark for the mouse row, which the test branches on.
        QTest::newRow("mouse") << 0;
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }

    void activationEmitsClicked() {
        QFETCH(int, key);
        BackButton button;
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        if (key == 0) {
            QTest::mouseClick(&button, Qt::LeftButton);
        } else {
            QTest::keyClick(&button, Qt::Key(key));
        }
        // Read without waiting, so the click must be emitted while the input is being handled.
        QCOMPARE(clicked.count(), 1);
    }

    void focusRingOnlyForKeyboardFocus() {
        QWidget host;
        auto* first = new BackButton(&host);
        auto* second = new BackButton(&host);
        // Moves the second button clear of the first, which is 40 wide. Tab order follows creation
        // order, not position.
        second->move(50, 0);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        // Activation hands focus to the first button without a ring.
        QTRY_VERIFY(first->hasFocus());
        QVERIFY(!first->showsFocusRing());
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(second->hasFocus());
        QVERIFY(second->showsFocusRing());
        QVERIFY(!first->showsFocusRing());
    }

    // Points are in a 100 by 100 box.
    void arrowStrokes_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("inked");
        QTest::newRow("chevron top") << QPointF(55, 20) << true;
        QTest::newRow("chevron tip") << QPointF(22, 50) << true;
        QTest::newRow("chevron bottom") << QPointF(55, 80) << true;
        // The midpoint of the arm from (22, 50) to (55, 20): (22 + 55) / 2 = 38.5 and (50 + 20) /
        // 2 = 35.
        QTest::newRow("chevron upper arm") << QPointF(38.5, 35) << true;
        QTest::newRow("shaft end") << QPointF(84, 50) << true;
        QTest::newRow("past the cap") << QPointF(87, 50) << false;
        QTest::newRow("above the shaft") << QPointF(70, 40) << false;
        QTest::newRow("inside the chevron") << QPointF(45, 40) << false;
        QTest::newRow("left of the tip") << QPointF(18, 50) << false;
    }

    void arrowStrokes() {
        QFETCH(QPointF, point);
        QFETCH(bool, inked);
        QImage image(100, 100, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it must be cleared for alpha 0 to mean that
        // nothing was painted there.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        BackArrowPainter::paint(painter, QSizeF(100, 100));
        painter.end();
        // toPoint rounds to whole pixels, so (38.5, 35) reads pixel (39, 35). Such a pixel may be
        // partly covered, hence the threshold instead of full alpha.
        const int alpha = qAlpha(image.pixel(point.toPoint()));
        if (inked) {
            QVERIFY2(alpha > 128, qPrintable(QString::number(alpha)));
        } else {
            QCOMPARE(alpha, 0);
        }
    }

    void arrowIsOneColourAndTwoPointTwoWide() {
        QImage image(100, 100, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        BackArrowPainter::paint(painter, QSizeF(100, 100));
        painter.end();
        // The shaft runs along y = 50 and covers 48.9 to 51.1.
        QCOMPARE(image.pixel(70, 49), BackArrowPainter::color);
        QCOMPARE(image.pixel(70, 50), BackArrowPainter::color);
        // Row 48 spans 48 to 49 and the stroke covers just its last tenth, so it is faint but not
        // empty. Rows 49 and 50 lie wholly inside; row 52 lies wholly outside.
        QVERIFY(qAlpha(image.pixel(70, 48)) > 0);
        QVERIFY(qAlpha(image.pixel(70, 48)) < 255);
        QCOMPARE(qAlpha(image.pixel(70, 52)), 0);
    }

    void buttonCentresTheGlyph() {
        BackButton button;
        // Points scale by 0.2, so the tip at 22 lands at 10 + 4.4 = 14.4. The stroke does not
        // scale: at 2.2 wide it covers 18.9 to 21.1 and fills row 19, while a scaled 0.44 could
        // fill no pixel.
        const QImage image = button.grab().toImage();
        // In a 20 by 20 box offset by 10: the tip sits at (14.4, 20), the shaft ends at (26.8, 20).
        QCOMPARE(image.pixel(20, 19), BackArrowPainter::color);
        QVERIFY(qGray(image.pixel(25, 19)) > 200);
        // Column 31 is past the shaft's end at 26.8, and (14, 8) is above the chevron's top at y =
        // 14, so both show the dark background.
        QVERIFY(qGray(image.pixel(31, 19)) < 100);
        QVERIFY(qGray(image.pixel(14, 8)) < 100);
    }
};

QTEST_MAIN(TestBackButton)
#include "test_back_button.moc"
