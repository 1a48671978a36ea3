/*
 * Checks the QR code drawing by reading the pictures back with a real decoder and by measuring
 * their pixels. The static render() is tested as a picture of its own, and the widget is tested as
 * it appears on screen and at other pixel ratios. Both must give sharp modules of whole pixels,
 * since smoothed edges make a code harder to scan.
 */
#include "support/qr_reading.h"
#include "ui/dashboard/qr_code_view.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QTest>

#include <memory>

using namespace glimmora;

namespace {

const QString joinLink =
    QStringLiteral("http://192.168.1.20:8080/join?eventId=1765&generation=3&token=AbC-dEf_123&v=1");

// The bytes a reader finds in the picture; empty when it finds no QR code.
QByteArray decode(const QImage& picture) {
    // A failed read becomes an empty array, so comparing it with a non-empty text fails without a
    // separate check.
    return test::readQrCode(picture).value_or(QByteArray());
}

// Every pixel pure black or pure white: nothing was smoothed.
bool onlyBlackAndWhite(const QImage& picture) {
    // One byte per pixel makes the check a plain comparison. Rows can be padded in memory, so each
    // one is fetched by its own scan line.
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x) {
            if (row[x] != 0 && row[x] != 255) {
                return false;
            }
        }
    }
    return true;
}

// Shared rows: lower case and non-ASCII text do not fit the alphanumeric mode of QR codes, so they
// must come through as bytes, here as UTF-8.
void addTexts() {
    QTest::addColumn<QString>("text");
    QTest::newRow("join link, mixed case") << joinLink;
    QTest::newRow("short") << QStringLiteral("a");
    QTest::newRow("non-ASCII") << QStringLiteral("Fête à Zürich – 7/3/2026 ✓");
}

} // namespace

class TestQrCodeView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void renderedCodeReadsBack_data() { addTexts(); }

    void renderedCodeReadsBack() {
        QFETCH(QString, text);
        const QImage image = QrCodeView::render(text, 4);
        QVERIFY(!image.isNull());
        QCOMPARE(image.width(), image.height());
        QCOMPARE(decode(image), text.toUtf8());
    }

    void renderGeometry() {
        QrCodeView view;
        view.setText(joinLink);
        const int modules = view.moduleCount();
        // The smallest QR code has 21 modules a side and each larger version adds 4, giving 21,
        // 25, 29 and so on. Taking away 17 therefore always leaves a multiple of 4.
        QVERIFY(modules >= 21);
        QCOMPARE((modules - 17) % 4, 0);
        const QImage image = QrCodeView::render(joinLink, 3, 2);
        // Two quiet modules on both sides at 3 pixels each: a code of 21 modules would be (21 + 4)
        // * 3 = 75 pixels wide. The zone covers pixels 0 to 5, so the code itself begins at pixel
        // 6.
        QCOMPARE(image.width(), (modules + 2 * 2) * 3);
        // The quiet zone is white, the finder pattern's corner black.
        QCOMPARE(image.pixelColor(5, 5), QColor(Qt::white));
        QCOMPARE(image.pixelColor(6, 6), QColor(Qt::black));
        QVERIFY(onlyBlackAndWhite(image));
    }

    void nothingToEncode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modulePixels");
        QTest::newRow("empty text") << QString() << 4;
        // The largest QR code holds 2953 bytes, so 8000 characters cannot fit and the result must
        // be a null image.
        QTest::newRow("too long") << QString(8000, QLatin1Char('x')) << 4;
        QTest::newRow("no pixels per module") << joinLink << 0;
    }

    void nothingToEncode() {
        QFETCH(QString, text);
        QFETCH(int, modulePixels);
        QVERIFY(QrCodeView::render(text, modulePixels).isNull());
    }

    void shownCodeReadsBack_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::newRow("join link in the dashboard's square") << joinLink << QSize(174, 174);
        // The sides differ and are odd, so the code must fit the shorter one and still land on
        // whole pixels.
        QTest::newRow("join link, wide and odd") << joinLink << QSize(251, 163);
        QTest::newRow("non-ASCII")
            << QStringLiteral("Fête à Zürich – 7/3/2026 ✓") << QSize(174, 174);
    }

    void shownCodeReadsBack() {
        QFETCH(QString, text);
        QFETCH(QSize, size);
        QrCodeView view;
        view.setText(text);
        view.resize(size);
        const QImage shot = view.grab().toImage();
        QVERIFY(onlyBlackAndWhite(shot));
        QCOMPARE(decode(shot), text.toUtf8());
    }

    // Drawn into a picture of another pixel ratio, modules stay whole pixels and the code reads.
    void otherPixelRatios_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1.25") << 1.25;
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("2") << 2.0;
    }

    void otherPixelRatios() {
        QFETCH(qreal, ratio);
        auto view = std::make_unique<QrCodeView>();
        view->setText(joinLink);
        view->resize(174, 174);
        // 180 logical pixels hold the 174 of the view plus its offset of at most 5. Rounding up
        // keeps the edge inside at 1.25, where the picture is 225 pixels wide.
        QImage picture(qCeil(180 * ratio), qCeil(180 * ratio), QImage::Format_RGB32);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::white);
        // An odd offset, so the view does not start on a whole device pixel at every ratio.
        view->QWidget::render(&picture, QPoint(3, 5));
        // From here on the picture is measured in device pixels, which is what the checks below
        // count.
        picture.setDevicePixelRatio(1);
        QVERIFY(onlyBlackAndWhite(picture));
        QCOMPARE(decode(picture), joinLink.toUtf8());

        // As many device pixels per module as fit, not logical pixels.
        const int across = view->moduleCount() + 2 * QrCodeView::defaultQuietZoneModules;
        // If across were 45, ratio 2 would give 348 / 45 = 7 pixels per module. Scaling up the 3
        // logical pixels that fit would give just 6.
        const int modulePixels = qFloor(174 * ratio) / across;
        int firstBlack = -1;
        int run = 0;
        const int row = picture.height() / 2;
        // Measures the first black run in the middle row and stops at the first pixel after it
        // that is not black. With 4 pixels per module a run of 8 passes and one of 6 fails.
        for (int x = 0; x < picture.width(); ++x) {
            const bool black = qGray(picture.pixel(x, row)) == 0;
            if (black && firstBlack < 0) {
                firstBlack = x;
            }
            if (firstBlack >= 0) {
                if (!black) {
                    break;
                }
                ++run;
            }
        }
        // A run of black is whole modules.
        QVERIFY(run > 0);
        QCOMPARE(run % modulePixels, 0);
    }

    void changingTextRedraws() {
        QrCodeView view;
        view.resize(174, 174);
        view.setText(QStringLiteral("first"));
        QCOMPARE(decode(view.grab().toImage()), QByteArray("first"));
        view.setText(QStringLiteral("second"));
        QCOMPARE(view.text(), QStringLiteral("second"));
        QCOMPARE(decode(view.grab().toImage()), QByteArray("second"));
        // An empty text must clear the old code: no modules remain and the picture no longer reads
        // as "second".
        view.setText(QString());
        QCOMPARE(view.moduleCount(), 0);
        QVERIFY(decode(view.grab().toImage()).isEmpty());
    }
};

QTEST_MAIN(TestQrCodeView)
#include "test_qr_code_view.moc"
