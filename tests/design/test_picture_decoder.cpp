// HEIF pictures decoded by their content: the same picture as its JPEG, turned by the container
// and never again by EXIF, at the size shown, from a thumbnail when one is large enough.

#include "base/app_error.h"
#include "design/heif_picture.h"
#include "design/picture_decoder.h"
#include "support/design_fixtures.h"
#include "support/heif_fixtures.h"
#include "support/picture_comparison.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace glimmora;
using namespace glimmora::test;

namespace {

// Lossy on both sides (JPEG at 95, HEIC at 90 with halved colour): close, not equal.
void expectSamePicture(const QImage& actual, const QImage& expected) {
    const QString failure = lossyDifferenceFailure(actual, expected, 4);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// A corner marked in yellow, so a turn shows where it went.
QImage markedPhoto(int width, int height) {
    QImage image = scenePhoto(width, height);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 5, height / 5, QColor(255, 255, 0));
    return image;
}

} // namespace

class TestPictureDecoder : public QObject {
    Q_OBJECT

private slots:
    void heicIsKnownByItsContent_data() {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("stored as the upload names it") << QStringLiteral("photo_1.jpg");
        QTest::newRow("its own name") << QStringLiteral("IMG_0042.HEIC");
        QTest::newRow("no extension") << QStringLiteral("photo");
    }
    void heicIsKnownByItsContent() {
        QFETCH(QString, fileName);
        const QImage picture = markedPhoto(640, 480);
        const QByteArray heic = heicFromPicture(picture);
        QVERIFY(!heic.isEmpty());
        QVERIFY(HeifPicture::recognises(heic.left(64)));
        QTemporaryDir folder;
        const QString path = folder.filePath(fileName);
        writeFile(path, heic);
        expectSamePicture(PictureDecoder::decodeFile(path),
                          PictureDecoder::decode(encode(picture, "jpg", 95)));
    }

    void otherPicturesAreNotTakenForHeif_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QImage picture = scenePhoto(64, 48);
        QTest::newRow("jpeg") << encode(picture, "jpg", 90);
        QTest::newRow("png") << encode(picture, "png");
        QTest::newRow("text") << QByteArray("ftyp heic, just words");
        QTest::newRow("empty") << QByteArray();
    }
    void otherPicturesAreNotTakenForHeif() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!HeifPicture::recognises(bytes));
    }

    // An iPhone stores a turned photo's turn in the container and again in EXIF; it is turned
    // once, as the JPEG with that EXIF orientation is.
    void aTurnedHeicIsTurnedOnce_data() {
        QTest::addColumn<int>("orientation");
        QTest::newRow("upright") << 1;
        QTest::newRow("upside down") << 3;
        QTest::newRow("turned right") << 6;
        QTest::newRow("turned left") << 8;
    }
    void aTurnedHeicIsTurnedOnce() {
        QFETCH(int, orientation);
        const QImage stored = markedPhoto(480, 320);
        const QByteArray heic = turnedHeic(stored, orientation);
        QVERIFY(!heic.isEmpty());
        expectSamePicture(PictureDecoder::decode(heic),
                          PictureDecoder::decode(jpegWithOrientation(stored, orientation)));
    }

    // The EXIF orientation alone (heif-enc copies a JPEG's EXIF but writes no turn) is not
    // applied: the container says the picture is upright.
    void anExifOrientationAloneTurnsNothing() {
        const QImage stored = markedPhoto(480, 320);
        QTemporaryDir folder;
        const QByteArray heic = heicFromPicture(stored);
        QVERIFY(!heic.isEmpty());
        const QString jpegPath = folder.filePath(QStringLiteral("turned.jpg"));
        writeFile(jpegPath, jpegWithOrientation(stored, 6));
        QProcess encoder;
        const QString heicPath = folder.filePath(QStringLiteral("turned.heic"));
        encoder.start(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"),
                                                   QStringLiteral("-o"), heicPath, jpegPath});
        QVERIFY(encoder.waitForFinished(120000));
        QCOMPARE(encoder.exitCode(), 0);
        const QByteArray withExif = readFile(heicPath);
        QVERIFY2(withExif.contains(QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06", 10)),
                 "the EXIF orientation was copied");
        expectSamePicture(PictureDecoder::decode(withExif), PictureDecoder::decode(heic));
    }

    // Decoded at the nearest stored size and scaled down, the way the wall, the grid and the
    // export ask for pictures.
    void aHeicIsDecodedAtTheSizeShown_data() {
        QTest::addColumn<int>("cover");
        QTest::addColumn<QSize>("bounds");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("cover a small square") << 200 << QSize() << 0 << QSize(267, 200);
        QTest::newRow("cover near the whole") << 500 << QSize() << 0 << QSize(1200, 900);
        QTest::newRow("fit a box")
            << 0 << QSize(300, 300) << int(Qt::KeepAspectRatio) << QSize(300, 225);
        QTest::newRow("cover a tile")
            << 0 << QSize(180, 180) << int(Qt::KeepAspectRatioByExpanding) << QSize(240, 180);
        QTest::newRow("never enlarged")
            << 0 << QSize(4000, 4000) << int(Qt::KeepAspectRatio) << QSize(1200, 900);
    }
    void aHeicIsDecodedAtTheSizeShown() {
        QFETCH(int, cover);
        QFETCH(QSize, bounds);
        QFETCH(int, mode);
        QFETCH(QSize, expected);
        const QImage picture = markedPhoto(1200, 900);
        const QByteArray heic = heicFromPicture(picture);
        QVERIFY(!heic.isEmpty());
        const QImage decoded =
            bounds.isValid()
                ? PictureDecoder::decodeToBounds(heic, bounds, Qt::AspectRatioMode(mode))
                : PictureDecoder::decodeToCover(heic, cover);
        expectSamePicture(
            decoded, picture.scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    void aThumbnailStandsInWhenItIsLargeEnough_data() {
        QTest::addColumn<QSize>("bounds");
        QTest::addColumn<bool>("fromThumbnail");
        QTest::newRow("a grid tile") << QSize(120, 120) << true;
        QTest::newRow("as large as the thumbnail") << QSize(160, 160) << true;
        QTest::newRow("larger than the thumbnail") << QSize(400, 400) << false;
    }
    void aThumbnailStandsInWhenItIsLargeEnough() {
        QFETCH(QSize, bounds);
        QFETCH(bool, fromThumbnail);
        QImage green(1200, 900, QImage::Format_RGB32);
        green.fill(QColor(20, 200, 40));
        const QByteArray heic = heicWithThumbnail(markedPhoto(1200, 900), green, 160);
        QVERIFY(!heic.isEmpty());
        const QImage decoded = PictureDecoder::decodeToBounds(heic, bounds, Qt::KeepAspectRatio);
        const QColor middle = decoded.pixelColor(decoded.width() / 2, decoded.height() / 2);
        QCOMPARE(colorsNear(middle, QColor(20, 200, 40), 20), fromThumbnail);
    }

    // Reduced by averaging blocks of pixels weighed by their alpha: clear parts stay clear and
    // add no colour to the edge.
    void aHeicWithAlphaKeepsItsClearParts() {
        QImage picture(1200, 900, QImage::Format_ARGB32);
        // Clear white on the left, whose colour must not leak into the red.
        picture.fill(QColor(255, 255, 255, 0));
        QPainter(&picture).fillRect(602, 0, 598, 900, QColor(220, 20, 30));
        const QByteArray heic = heicFromPicture(picture);
        QVERIFY(!heic.isEmpty());
        const QImage decoded =
            PictureDecoder::decodeToBounds(heic, QSize(300, 300), Qt::KeepAspectRatio)
                .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(decoded.size(), QSize(300, 225));
        QVERIFY(decoded.hasAlphaChannel());
        QCOMPARE(qAlpha(decoded.pixel(40, 100)), 0);
        QCOMPARE(qAlpha(decoded.pixel(260, 100)), 255);
        QVERIFY(colorsNear(decoded.pixelColor(260, 100), QColor(220, 20, 30)));
        // The block across the edge: half clear, and red where it is not.
        const QColor edge = decoded.pixelColor(150, 100);
        QVERIFY2(edge.alpha() > 60 && edge.alpha() < 200,
                 qPrintable(QString::number(edge.alpha())));
        QVERIFY2(colorsNear(QColor(edge.red(), edge.green(), edge.blue()), QColor(220, 20, 30), 40),
                 qPrintable(edge.name()));
    }

    void aBrokenOrOversizedHeicIsRefused_data() {
        QTest::addColumn<int>("keptBytes");
        QTest::addColumn<int>("allocationLimitMb");
        QTest::newRow("cut short") << 400 << PictureDecoder::defaultAllocationLimitMb;
        QTest::newRow("only the head") << 64 << PictureDecoder::defaultAllocationLimitMb;
        // 1200 × 900 pixels take 4.1 MB.
        QTest::newRow("over the allocation limit") << -1 << 4;
    }
    void aBrokenOrOversizedHeicIsRefused() {
        QFETCH(int, keptBytes);
        QFETCH(int, allocationLimitMb);
        const QByteArray heic = heicFromPicture(markedPhoto(1200, 900));
        QVERIFY(!heic.isEmpty());
        const QByteArray bytes = keptBytes < 0 ? heic : heic.left(keptBytes);
        try {
            PictureDecoder::decodeToCover(bytes, 0, allocationLimitMb);
            QFAIL("decoded");
        } catch (const AppError& error) {
            QVERIFY2(error.message().startsWith(QStringLiteral("Invalid image data")),
                     error.what());
        }
    }

    // A few kilobytes that declare a picture of hundreds of megapixels are refused from their
    // header, whichever size the picture is wanted at; an iPhone's 48-megapixel photo is not.
    void aHeicBombIsRefusedBeforeDecoding_data() {
        QTest::addColumn<QByteArray>("heic");
        QTest::addColumn<bool>("refused");
        const QByteArray small = heicFromPicture(markedPhoto(64, 48));
        QVERIFY(!small.isEmpty());
        // 67 megapixels, coded for real.
        QTest::newRow("flat 8192 x 8192") << flatHeic(QSize(8192, 8192)) << true;
        QTest::newRow("declares 16384 x 16384")
            << withDeclaredSize(small, QSize(16384, 16384)) << true;
        QTest::newRow("declares a side beyond the decoder's limit")
            << withDeclaredSize(small, QSize(20000, 200)) << true;
        QTest::newRow("declares 50 megapixels and one row more")
            << withDeclaredSize(small, QSize(10000, 5001)) << true;
        QTest::newRow("declares an iPhone's 48 megapixels")
            << withDeclaredSize(small, QSize(8064, 6048)) << false;
    }
    void aHeicBombIsRefusedBeforeDecoding() {
        QFETCH(QByteArray, heic);
        QFETCH(bool, refused);
        QVERIFY(!heic.isEmpty());
        const std::function<QImage()> decodes[] = {
            [&] { return PictureDecoder::decodeToCover(heic, 1000); },
            [&] {
                return PictureDecoder::decodeToBounds(heic, QSize(320, 320), Qt::KeepAspectRatio);
            },
            [&] { return PictureDecoder::decodeToCover(heic, 0); }};
        for (const auto& decode : decodes) {
            try {
                const QImage image = decode();
                QVERIFY2(!refused, "decoded");
                QVERIFY(!image.isNull());
            } catch (const AppError& error) {
                QVERIFY2(refused, error.what());
                QCOMPARE(error.text(),
                         QStringLiteral("Exception: Invalid image data: picture too large"));
            }
            if (!refused) {
                // Decoding it whole would enlarge the few coded pixels to 48 megapixels.
                break;
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestPictureDecoder)
#include "test_picture_decoder.moc"
