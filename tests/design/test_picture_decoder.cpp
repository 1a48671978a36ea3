// HEIF pictures decoded by their content: the same picture as its JPEG, turned by the container
// and never again by EXIF, at the size shown, from a thumbnail when one is large enough. Every
// form a PNG can take decodes to the pixels it stores.

#include "base/app_error.h"
#include "design/heif_picture.h"
#include "design/picture_decoder.h"
#include "support/design_fixtures.h"
#include "support/heif_fixtures.h"
#include "support/picture_comparison.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace glimmora;
using namespace glimmora::test;

namespace {

// Lossy on both sides (JPEG at 95, HEIC at 90 with halved colour): close, not equal.
void expectSamePicture(const QImage& actual, const QImage& expected) {
    // The helper answers with an empty string when the pictures agree and with the reason when
    // they do not. A failing QVERIFY2 returns from this function alone, not from the test that
    // called it, so callers make this their last step.
    const QString failure = lossyDifferenceFailure(actual, expected, 4);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// A corner marked in yellow, so a turn shows where it went.
QImage markedPhoto(int width, int height) {
    QImage image = scenePhoto(width, height);
    QPainter painter(&image);
    // The mark takes a fifth of each side at the top left, 128 × 96 pixels of a 640 × 480 picture.
    // Being off centre, it lands in a different corner for each quarter turn.
    painter.fillRect(0, 0, width / 5, height / 5, QColor(255, 255, 0));
    return image;
}

// Eight by four pixels of six colours, shifted a step per row, so a row read at the wrong
// width or offset shows. The third colour is the one a transparent form makes clear.
QImage patternPicture(bool grey) {
    // The greys are multiples of 17, so a 4-bit file can hold them exactly: 102 is stored as 6 and
    // read back as 6 × 17 = 102. A grey in between would be rounded and fail the exact comparison.
    const QList<QColor> colours =
        grey ? QList<QColor>{QColor(0, 0, 0),       QColor(51, 51, 51),    QColor(102, 102, 102),
                             QColor(153, 153, 153), QColor(204, 204, 204), QColor(255, 255, 255)}
             : QList<QColor>{QColor(255, 0, 0),     QColor(0, 0, 255), QColor(0, 255, 0),
                             QColor(255, 255, 255), QColor(0, 0, 0),   QColor(128, 64, 0)};
    QImage image(8, 4, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Each row begins two colours after the one above: row 0 with colour 0, row 1 with
            // colour 2, row 2 with colour 4, and row 3 with 6 % 6 = 0 again.
            image.setPixelColor(x, y, colours[(x + 2 * y) % colours.size()]);
        }
    }
    return image;
}

// Has to stay equal to the third entry of the matching list in patternPicture: it is both the
// colour ImageMagick is told to clear and the one whose pixels are expected to be clear.
QColor keyColour(bool grey) {
    return grey ? QColor(102, 102, 102) : QColor(0, 255, 0);
}

// Writes `source` into `folder` as a PNG of the form `arguments` ask ImageMagick for, with
// its "PNG:" coder, or "PNG8:" for a palette.
QString pngOfForm(const QImage& source, const QStringList& arguments, const QString& folder,
                  const QString& coder = QStringLiteral("PNG:")) {
    // Both names are fixed, so a second call with the same folder overwrites the first result. The
    // caller's temporary folder must outlive its use of the returned path.
    const QString plain = folder + QStringLiteral("/source.png");
    const QString shaped = folder + QStringLiteral("/form.png");
    if (!source.save(plain)) {
        return {};
    }
    QProcess convert;
    // The options stand between input and output because ImageMagick applies them to the picture
    // already read. The coder is joined to the output path, as in PNG8:/folder/form.png, and
    // overrides what the extension says.
    convert.start(QStandardPaths::findExecutable(QStringLiteral("convert")),
                  QStringList{plain} + arguments + QStringList{coder + shaped});
    // A missing tool, a run longer than 30 seconds and a non-zero exit all end in an empty path,
    // which callers check before going on.
    if (!convert.waitForFinished(30000) || convert.exitCode() != 0) {
        return {};
    }
    return shaped;
}

// The properties that tell one PNG form from another, as read from the written file rather than
// from the arguments that asked for it.
struct PngHeader {
    int bitDepth = 0;
    int colourType = 0;
    bool interlaced = false;
    bool transparentChunk = false;
};

PngHeader pngHeader(const QByteArray& bytes) {
    PngHeader header;
    // The signature takes 8 bytes and the header chunk 25 (length, type, 13 bytes of data,
    // checksum), 33 in all. Its data starts at 16 with two 4-byte sides, which puts the bit depth
    // at 24, the colour type at 25 and the interlace method at 28. Shorter input leaves the
    // defaults.
    if (bytes.size() > 33) {
        header.bitDepth = quint8(bytes[24]);
        header.colourType = quint8(bytes[25]);
        header.interlaced = quint8(bytes[28]) == 1;
        // The tRNS chunk has to come before the pixel data. Searching just that part keeps
        // compressed bytes that happen to spell tRNS from counting as a chunk.
        header.transparentChunk = bytes.left(bytes.indexOf("IDAT")).contains("tRNS");
    }
    return header;
}

} // namespace

// Inputs are made while the tests run, and results are compared with the source picture or with a
// reference decoded by the same decoder. The PNG cases need ImageMagick's convert and the EXIF
// case needs heif-enc on the search path.
class TestPictureDecoder : public QObject {
    Q_OBJECT

private slots:
    void everyPngFormDecodesToItsPixels_data() {
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("clearKey");
        QTest::addColumn<QStringList>("form");
        QTest::addColumn<QString>("coder");
        QTest::addColumn<int>("bitDepth");
        QTest::addColumn<int>("colourType");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<bool>("transparentChunk");
        const auto define = [](const QString& what) {
            return QStringList{QStringLiteral("-define"), what};
        };
        // Builds the options for a row, without the clear colour. For a palette the depth and type
        // are not passed on; the PNG8: coder settles them, and the row's values serve as the
        // expectation alone.
        const auto form = [&](int depth, int type, bool interlace) {
            // ImageMagick drops the transparent colour of a palette it is told the type of.
            QStringList arguments = type == 3
                                        ? QStringList()
                                        : define(QStringLiteral("png:bit-depth=%1").arg(depth)) +
                                              define(QStringLiteral("png:color-type=%1").arg(type));
            if (interlace) {
                arguments << QStringLiteral("-interlace") << QStringLiteral("PNG");
            }
            return arguments;
        };
        // One PNG form: grey picks the source picture and its key colour, clearKey asks for that
        // colour to be made transparent, and the rest is both requested from ImageMagick and
        // expected in the header.
        struct Row {
            const char* name;
            bool grey;
            bool clearKey;
            int depth;
            int type;
            bool interlace;
        };
        // Colour types: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA.
        const Row rows[] = {
            {"palette", false, false, 8, 3, false},
            {"palette with tRNS", false, true, 8, 3, false},
            {"palette interlaced", false, false, 8, 3, true},
            {"grey 4-bit", true, false, 4, 0, false},
            {"grey 8-bit", true, false, 8, 0, false},
            {"grey 8-bit with tRNS", true, true, 8, 0, false},
            {"grey 16-bit", true, false, 16, 0, false},
            {"grey 16-bit with tRNS", true, true, 16, 0, false},
            {"grey 16-bit with tRNS interlaced", true, true, 16, 0, true},
            {"grey and alpha 8-bit", true, true, 8, 4, false},
            {"grey and alpha 16-bit", true, true, 16, 4, false},
            {"RGB 8-bit", false, false, 8, 2, false},
            {"RGB 8-bit with tRNS", false, true, 8, 2, false},
            {"RGB 16-bit", false, false, 16, 2, false},
            {"RGB 16-bit with tRNS", false, true, 16, 2, false},
            {"RGB 16-bit with tRNS interlaced", false, true, 16, 2, true},
            {"RGBA 8-bit", false, true, 8, 6, false},
            {"RGBA 16-bit", false, true, 16, 6, false},
            {"RGBA 16-bit interlaced", false, true, 16, 6, true},
        };
        for (const Row& row : rows) {
            QStringList arguments = form(row.depth, row.type, row.interlace);
            if (row.clearKey) {
                // The colour is prepended before its option, so the option ends up first:
                // -transparent #666666 -define png:bit-depth=16 and so on for a grey row.
                arguments.prepend(keyColour(row.grey).name());
                arguments.prepend(QStringLiteral("-transparent"));
            }
            // Types 4 and 6 store an alpha value with each pixel, so clearing a colour adds no
            // tRNS chunk there. For the other types the chunk is the one place the transparency
            // can be kept.
            const bool alphaChannel = row.type == 4 || row.type == 6;
            const QString coder = row.type == 3 ? QStringLiteral("PNG8:") : QStringLiteral("PNG:");
            QTest::newRow(row.name) << row.grey << row.clearKey << arguments << coder << row.depth
                                    << row.type << row.interlace << (row.clearKey && !alphaChannel);
        }
    }
    void everyPngFormDecodesToItsPixels() {
        QFETCH(bool, grey);
        QFETCH(bool, clearKey);
        QFETCH(QStringList, form);
        QFETCH(QString, coder);
        QFETCH(int, bitDepth);
        QFETCH(int, colourType);
        QFETCH(bool, interlaced);
        QFETCH(bool, transparentChunk);
        QTemporaryDir folder;
        const QImage source = patternPicture(grey);
        const QString path = pngOfForm(source, form, folder.path(), coder);
        QVERIFY2(!path.isEmpty(), "ImageMagick could not write the form");
        // A file that cannot be opened gives no bytes. The header then keeps a bit depth of 0,
        // which no row expects, so the test stops at the next check.
        const QByteArray bytes = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // The file is the form the row names, or the row proves nothing.
        const PngHeader header = pngHeader(bytes);
        QCOMPARE(header.bitDepth, bitDepth);
        QCOMPARE(header.colourType, colourType);
        QCOMPARE(header.interlaced, interlaced);
        QCOMPARE(header.transparentChunk, transparentChunk);

        // A 16-bit file may decode to a format with 16 bits a channel. Converting to the source's
        // format puts both sides on 8 bits, so the colours can be compared exactly.
        const QImage decoded = PictureDecoder::decode(bytes).convertToFormat(QImage::Format_ARGB32);
        // Checked before the loops, which use the source's bounds to read from the decoded
        // picture.
        QCOMPARE(decoded.size(), source.size());
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const QColor stored = source.pixelColor(x, y);
                const QColor read = decoded.pixelColor(x, y);
                const QString where = QStringLiteral("(%1, %2): %3 for %4")
                                          .arg(x)
                                          .arg(y)
                                          .arg(read.name(QColor::HexArgb), stored.name());
                // A clear pixel is judged by its alpha alone, because the colour left under it may
                // differ between forms. The other pixels must match in colour and be opaque, as
                // QColor equality includes alpha.
                if (clearKey && stored == keyColour(grey)) {
                    QVERIFY2(read.alpha() == 0, qPrintable(where));
                } else {
                    QVERIFY2(read == stored, qPrintable(where));
                }
            }
        }
    }

    // The transparent colour is matched before the picture is scaled down to its bounds.
    void aScaledRgb16PngKeepsItsClearColour() {
        QTemporaryDir folder;
        QImage source(16, 16, QImage::Format_ARGB32);
        source.fill(QColor(0, 255, 0));
        // The temporary painter ends with this statement, so the drawing is finished before the
        // picture is saved. The left half stays in the key colour.
        QPainter(&source).fillRect(8, 0, 8, 16, QColor(200, 30, 40));
        const QString path =
            pngOfForm(source,
                      {QStringLiteral("-transparent"), QStringLiteral("#00ff00"),
                       QStringLiteral("-define"), QStringLiteral("png:bit-depth=16"),
                       QStringLiteral("-define"), QStringLiteral("png:color-type=2")},
                      folder.path());
        QVERIFY(!path.isEmpty());
        // Scaling first would blend pixels along the border into colours that no longer equal the
        // key, and those would stay opaque.
        const QImage decoded =
            PictureDecoder::decodeFileToBounds(path, QSize(8, 8), Qt::KeepAspectRatio)
                .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(decoded.size(), QSize(8, 8));
        // The border at column 8 falls at column 4 after halving; columns 1 and 6 lie well to
        // either side of it.
        QCOMPARE(decoded.pixelColor(1, 4).alpha(), 0);
        QCOMPARE(decoded.pixelColor(6, 4), QColor(200, 30, 40));
    }

    void heicIsKnownByItsContent_data() {
        QTest::addColumn<QString>("fileName");
        // The file holds HEIC whatever its name says, so a decoder that chose by extension would
        // fail on this row.
        QTest::newRow("stored as the upload names it") << QStringLiteral("photo_1.jpg");
        QTest::newRow("its own name") << QStringLiteral("IMG_0042.HEIC");
        QTest::newRow("no extension") << QStringLiteral("photo");
    }
    void heicIsKnownByItsContent() {
        QFETCH(QString, fileName);
        const QImage picture = markedPhoto(640, 480);
        const QByteArray heic = heicFromPicture(picture);
        QVERIFY(!heic.isEmpty());
        // The first 64 bytes must be enough to recognise the format, without the rest of the file.
        QVERIFY(HeifPicture::recognises(heic.left(64)));
        QTemporaryDir folder;
        const QString path = folder.filePath(fileName);
        writeFile(path, heic);
        // The reference is the same picture as a JPEG, decoded by the same decoder, so both sides
        // have been through one lossy step.
        expectSamePicture(PictureDecoder::decodeFile(path),
                          PictureDecoder::decode(encode(picture, "jpg", 95)));
    }

    void otherPicturesAreNotTakenForHeif_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QImage picture = scenePhoto(64, 48);
        QTest::newRow("jpeg") << encode(picture, "jpg", 90);
        QTest::newRow("png") << encode(picture, "png");
        // Holds the right words in the wrong place: a HEIF file has ftyp at byte 4, after the size
        // of its first box, while this text starts with it. A search for the words alone would
        // take it for a picture.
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
        // The values are EXIF orientations. These four are the plain turns; the remaining ones
        // also mirror the picture.
        QTest::addColumn<int>("orientation");
        QTest::newRow("upright") << 1;
        QTest::newRow("upside down") << 3;
        QTest::newRow("turned right") << 6;
        QTest::newRow("turned left") << 8;
    }
    void aTurnedHeicIsTurnedOnce() {
        QFETCH(int, orientation);
        // The sides differ, so a quarter turn also swaps the size to 320 × 480. Turned twice,
        // orientation 6 would come out as 480 × 320 and upside down.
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
        // The reference is made from the same stored pixels without any orientation, so a turn
        // taken from EXIF would show as a difference.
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
        // The length is given because the bytes contain zeros; without it the array would end
        // after the first two. The check comes before the comparison since a file that lost its
        // EXIF would pass that for the wrong reason.
        QVERIFY2(withExif.contains(QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06", 10)),
                 "the EXIF orientation was copied");
        expectSamePicture(PictureDecoder::decode(withExif), PictureDecoder::decode(heic));
    }

    // Decoded at the nearest stored size and scaled down, the way the wall, the grid and the
    // export ask for pictures.
    void aHeicIsDecodedAtTheSizeShown_data() {
        // A row uses either cover or bounds: a default QSize is invalid, and that sends the test
        // to decodeToCover. The mode counts only with bounds.
        QTest::addColumn<int>("cover");
        QTest::addColumn<QSize>("bounds");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("expected");
        // The shorter side is brought to 200: 1200 × 200 / 900 = 266.7, rounded to 267.
        QTest::newRow("cover a small square") << 200 << QSize() << 0 << QSize(267, 200);
        // Cover is a least size, not an exact one: here the picture comes back whole although 900
        // is more than the 500 asked for.
        QTest::newRow("cover near the whole") << 500 << QSize() << 0 << QSize(1200, 900);
        // Fitting goes by the longer side, 900 × 300 / 1200 = 225, while the tile below is covered
        // by the shorter one, 1200 × 180 / 900 = 240.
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
        // The expected size enters through the scaled reference. The aspect ratio is ignored
        // because the size is already worked out; keeping it would round 266.7 down and give 266 ×
        // 200 instead of 267 × 200.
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
        // The thumbnail is plain green, unlike the main picture, so the colour of the result tells
        // which of the two was decoded.
        QImage green(1200, 900, QImage::Format_RGB32);
        green.fill(QColor(20, 200, 40));
        const QByteArray heic = heicWithThumbnail(markedPhoto(1200, 900), green, 160);
        QVERIFY(!heic.isEmpty());
        const QImage decoded = PictureDecoder::decodeToBounds(heic, bounds, Qt::KeepAspectRatio);
        // The middle is far from the yellow mark at the top left. The comparison leaves room for
        // lossy coding and works both ways: green is required for the small bounds and ruled out
        // for the large ones.
        const QColor middle = decoded.pixelColor(decoded.width() / 2, decoded.height() / 2);
        QCOMPARE(colorsNear(middle, QColor(20, 200, 40), 20), fromThumbnail);
    }

    // Reduced by averaging blocks of pixels weighed by their alpha: clear parts stay clear and
    // add no colour to the edge.
    void aHeicWithAlphaKeepsItsClearParts() {
        QImage picture(1200, 900, QImage::Format_ARGB32);
        // Clear white on the left, whose colour must not leak into the red.
        picture.fill(QColor(255, 255, 255, 0));
        // Red starts at column 602 on purpose. Reduced from 1200 to 300, an output pixel covers
        // four columns, so output column 150 takes 600 to 603: two clear and two red.
        QPainter(&picture).fillRect(602, 0, 598, 900, QColor(220, 20, 30));
        const QByteArray heic = heicFromPicture(picture);
        QVERIFY(!heic.isEmpty());
        const QImage decoded =
            PictureDecoder::decodeToBounds(heic, QSize(300, 300), Qt::KeepAspectRatio)
                .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(decoded.size(), QSize(300, 225));
        QVERIFY(decoded.hasAlphaChannel());
        // Column 40 comes from source columns 160 to 163 and column 260 from 1040 to 1043, both
        // far from the edge.
        QCOMPARE(qAlpha(decoded.pixel(40, 100)), 0);
        QCOMPARE(qAlpha(decoded.pixel(260, 100)), 255);
        QVERIFY(colorsNear(decoded.pixelColor(260, 100), QColor(220, 20, 30)));
        // The block across the edge: half clear, and red where it is not.
        const QColor edge = decoded.pixelColor(150, 100);
        // Half cover means an alpha near 128; the wide range allows for lossy coding.
        QVERIFY2(edge.alpha() > 60 && edge.alpha() < 200,
                 qPrintable(QString::number(edge.alpha())));
        // The colour is rebuilt without its alpha, so hue alone is compared. An average that
        // ignored alpha would mix in the clear white and give about (237, 137, 142), far outside
        // the tolerance of 40.
        QVERIFY2(colorsNear(QColor(edge.red(), edge.green(), edge.blue()), QColor(220, 20, 30), 40),
                 qPrintable(edge.name()));
    }

    void aBrokenOrOversizedHeicIsRefused_data() {
        // A negative count keeps the whole file, so the last row fails on its memory need and not
        // on missing data.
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
            // Reached only when the decoder threw nothing, so a picture that decodes in spite of
            // the damage fails the test.
            QFAIL("decoded");
        } catch (const AppError& error) {
            // Just the start of the message is compared, which lets the rows be refused for
            // different reasons.
            QVERIFY2(error.message().startsWith(QStringLiteral("Invalid image data")),
                     error.what());
        }
    }

    // A few kilobytes that declare a picture of hundreds of megapixels are refused from their
    // header, whichever size the picture is wanted at; an iPhone's 48-megapixel photo is not.
    void aHeicBombIsRefusedBeforeDecoding_data() {
        QTest::addColumn<QByteArray>("heic");
        QTest::addColumn<bool>("refused");
        // One small coded picture serves the rows below; only the size it declares is changed, so
        // the files stay small whatever they claim.
        const QByteArray small = heicFromPicture(markedPhoto(64, 48));
        QVERIFY(!small.isEmpty());
        // 67 megapixels, coded for real.
        QTest::newRow("flat 8192 x 8192") << flatHeic(QSize(8192, 8192)) << true;
        // 16384 × 16384 is about 268 megapixels.
        QTest::newRow("declares 16384 x 16384")
            << withDeclaredSize(small, QSize(16384, 16384)) << true;
        // 20000 × 200 is just 4 megapixels, so the pixel count cannot be what refuses it; the
        // length of the side has to be.
        QTest::newRow("declares a side beyond the decoder's limit")
            << withDeclaredSize(small, QSize(20000, 200)) << true;
        // 10000 × 5001 = 50,010,000 pixels, a single row past 50 million, which pins the limit
        // from above. The next row, 8064 × 6048 = 48,771,072, pins it from below.
        QTest::newRow("declares 50 megapixels and one row more")
            << withDeclaredSize(small, QSize(10000, 5001)) << true;
        QTest::newRow("declares an iPhone's 48 megapixels")
            << withDeclaredSize(small, QSize(8064, 6048)) << false;
    }
    void aHeicBombIsRefusedBeforeDecoding() {
        QFETCH(QByteArray, heic);
        QFETCH(bool, refused);
        QVERIFY(!heic.isEmpty());
        // The same bytes are asked for in three ways: to cover a size, within bounds, and whole.
        // The refusal must not depend on the size wanted, since a small target could otherwise get
        // past the check on the declared size.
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
                // An exception is right for refused rows alone; for an accepted one the decoder's
                // own message becomes the failure text.
                QVERIFY2(refused, error.what());
                // The full text is compared here because the altered files also hold too little
                // data for the size they declare. A general decoding error would mean that the
                // size check did not come first.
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

// Decoding to QImage and running the tools need no window system, so the tests run on a
// QCoreApplication.
QTEST_GUILESS_MAIN(TestPictureDecoder)
#include "test_picture_decoder.moc"
