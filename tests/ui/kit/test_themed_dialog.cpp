#include "ui/kit/theme.h"
#include "ui/kit/themed_dialog.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

using namespace glimmora;

class TestThemedDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    // A card of the theme's surface with its border, the corners outside it left clear.
    void drawsTheSurfaceCardWithItsBorder() {
        ThemedDialog dialog;
        dialog.resize(300, 200);
        QImage image(dialog.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        dialog.render(&image);

        QCOMPARE(image.pixel(150, 100), Theme::surface);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(299, 199)), 0);
        // The border lightens the surface along the edges.
        const QRgb edge = image.pixel(150, 0);
        QVERIFY(qGray(edge) > qGray(Theme::surface));
        QCOMPARE(image.pixel(150, 2), Theme::surface);
    }

    // The window under an open dialog is dimmed, and gets back its keyboard when it closes;
    // the corners outside the card are no part of the dialog's window.
    void dimsWhatIsUnderItAndGivesTheKeyboardBack() {
        QWidget window;
        window.resize(600, 400);
        auto* field = new QLineEdit(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QVERIFY(field->hasFocus());

        const QRgb before = window.grab().toImage().pixel(5, 5);
        auto* dialog = new ThemedDialog(&window);
        dialog->resize(300, 200);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* dimming = window.findChild<QWidget*>(QStringLiteral("dialogDimming"));
        QVERIFY(dimming && dimming->isVisible());
        QCOMPARE(dimming->geometry(), window.rect());
        QVERIFY(!dialog->mask().contains(QPoint(0, 0)));
        QVERIFY(!dialog->mask().contains(QPoint(299, 199)));
        QVERIFY(dialog->mask().contains(QPoint(150, 100)));
        QVERIFY(!dialog->mask().contains(QPoint(2, 2)));
        QVERIFY(qGray(window.grab().toImage().pixel(5, 5)) < qGray(before));

        dialog->reject();
        QTRY_VERIFY(!window.findChild<QWidget*>(QStringLiteral("dialogDimming")));
        QTRY_VERIFY(field->hasFocus());
        delete dialog;
    }

    void isAFramelessWindow() {
        ThemedDialog dialog;
        QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    }
};

QTEST_MAIN(TestThemedDialog)
#include "test_themed_dialog.moc"
