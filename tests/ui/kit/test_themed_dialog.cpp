#include "ui/kit/theme.h"
#include "ui/kit/themed_dialog.h"

#include <QApplication>
#include <QImage>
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

    void isAFramelessWindow() {
        ThemedDialog dialog;
        QVERIFY(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    }
};

QTEST_MAIN(TestThemedDialog)
#include "test_themed_dialog.moc"
