/*
 * Drives a DesignPreview through setDesign and checks which of its views it shows: the progress
 * indicator while the frame's size is unknown, the composition once that size is given, or the
 * stack of photo and texts when there is no frame. Helpers generate the pictures, write them into
 * one temporary folder and hand them over as paths. Decoding runs in the background, so tests call
 * settle() or a QTRY macro before they rely on loaded pictures. Positions and colours are checked
 * by number and goldens against stored references, while screenshots are only saved.
 */
#include "design/design_fonts.h"
#include "support/design_fixtures.h"
#include "support/picture_comparison.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "ui/design_setup/custom_shape_mask.h"
#include "ui/design_setup/design_preview.h"
#include "ui/design_setup/designer_canvas_composition.h"
#include "ui/design_setup/preview_photo_text_layout.h"
#include "ui/design_setup/preview_placeholder_photo.h"
#include "ui/kit/loaded_picture.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <cmath>

using namespace glimmora;
using namespace glimmora::test;

namespace {

constexpr int previewWidth = 560;

QString goldenFolder() {
    return test::sourcePath(QStringLiteral("tests/ui/design_setup/golden"));
}

// Lets every background decode finish and its result reach the widgets.
void settle() {
    // One round is not enough in general: waitForDone empties the pool, qWait delivers the
    // results, and a delivered result may start another decode that only the next round waits for.
    for (int round = 0; round < 4; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(10);
    }
}

QImage grabbed(QWidget& widget) {
    // Dropping the alpha channel gives the callers opaque pixels in one fixed format, whatever
    // format the platform grabs in.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A wide client logo on a transparent ground.
QImage logoPicture() {
    QImage logo(400, 120, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so the ground has to be cleared before anything is
    // drawn on it.
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(250, 200, 40));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(4, 4, 392, 112), 30, 30);
    painter.setBrush(QColor(30, 30, 60));
    painter.drawEllipse(QRectF(24, 20, 80, 80));
    painter.drawRect(QRectF(130, 44, 240, 32));
    return logo;
}

} // namespace

class TestDesignPreview : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The folder is shared by all tests of the class, so writing a name again replaces the earlier
    // picture. Tests that need two files at once must pass two names.
    QString write(const QString& name, const QImage& image, const char* format = "png") {
        const QString path = m_dir.filePath(name);
        writeFile(path, encode(image, format));
        return path;
    }

    QString frame(const QString& name, QSize size, const QString& shape) {
        // The hole follows the shape passed here, which need not be the shape selected in the
        // design.
        return write(name, holeFrame(size, shape, QColor(90, 40, 140)));
    }

    struct Shown {
        QWidget window;
        DesignPreview* preview;
        // No layout is involved, so the order matters: the height is asked of the preview first,
        // the window takes it, and the preview then fills the window. As the preview is a child
        // before show(), it appears together with the window.
        Shown() {
            preview = new DesignPreview(&window);
            window.resize(previewWidth, preview->heightForWidth(previewWidth));
            preview->setGeometry(window.rect());
            window.show();
        }
    };

private slots:
    void initTestCase() {
        // Theme and fonts come before the first widget is built, since text measurements, and with
        // them the golden pictures, depend on both.
        Theme::apply(*qApp);
        DesignFonts::registerBundled();
    }

    // The frame's size is not known yet, or the frame cannot be read.
    void aFrameOfUnknownSizeShowsTheProgressIndicator() {
        Shown shown;
        // No size is passed along, and the file does not exist, so finishing all background work
        // still leaves the preview without a size to lay the canvas out by.
        shown.preview->setDesign({.framePath = m_dir.filePath("unreadable.png")});
        settle();
        QVERIFY(shown.preview->showsProgress());
        QVERIFY(!shown.preview->shownComposition());
        QVERIFY(!shown.preview->shownPhotoTextLayout());
        QVERIFY(shown.window.grab().save(
            QDir(screenshotFolder()).filePath("design_preview_unreadable_frame.png")));
    }

    void aReadFrameShowsTheCompositionAtPreviewScale() {
        Shown shown;
        const QSize frameSize(1920, 1080);
        shown.preview->setDesign(
            {.framePath = frame("wide.png", frameSize, QStringLiteral("Circle"))}, frameSize);
        // Checked without settling: the size passed to setDesign is enough for the composition,
        // even before the frame's pixels are decoded.
        QVERIFY(!shown.preview->showsProgress());
        DesignerCanvasComposition* composition = shown.preview->shownComposition();
        QVERIFY(composition);
        QVERIFY(composition->isVisible());
        // 1920 by 1080 at a scale of 0.15 gives 288 by 162. The photo of 150 is centred on it,
        // (288 - 150) / 2 = 69 across and (162 - 150) / 2 = 6 down, which are the offsets checked
        // below.
        QCOMPARE(composition->canvasRect().size(), QSizeF(288, 162));
        // The photo square at (69, 6) on the canvas, and the canvas centred in the box.
        QCOMPARE(composition->photo()->pos() - composition->canvasRect().topLeft().toPoint(),
                 QPoint(69, 6));
        QCOMPARE(composition->photo()->size(), QSize(150, 150));
        // The stack that held the photo before the frame came no longer moves it.
        EventDesign::Fields moved = shown.preview->design();
        moved.nameYAdjustment = 5;
        shown.preview->setDesign(moved, frameSize);
        QVERIFY(!shown.preview->shownPhotoTextLayout());
        QCOMPARE(composition->photo()->pos() - composition->canvasRect().topLeft().toPoint(),
                 QPoint(69, 6));
        const QPointF canvasCentre =
            composition->mapTo(shown.preview, composition->canvasRect().center().toPoint());
        const QPointF boxCentre = QRectF(shown.preview->boxRect()).center();
        // Rounding the canvas centre to whole pixels can move it by half a pixel, hence the
        // tolerance of one.
        QVERIFY(std::abs(canvasCentre.x() - boxCentre.x()) <= 1);
        QVERIFY(std::abs(canvasCentre.y() - boxCentre.y()) <= 1);
    }

    void withoutAFrameTheStackIsShown() {
        Shown shown;
        shown.preview->setDesign({});
        QVERIFY(!shown.preview->showsProgress());
        QVERIFY(!shown.preview->shownComposition());
        PreviewPhotoTextLayout* stack = shown.preview->shownPhotoTextLayout();
        QVERIFY(stack);
        // The stack holds the very photo widget the preview reports, not a second one made for
        // this view.
        QCOMPARE(stack->photo(), shown.preview->photo());
        QCOMPARE(stack->photo()->size(), QSize(150, 150));
        // The design is empty, so these are the sample texts and line limits the preview supplies
        // itself.
        QCOMPARE(stack->inputs().name.text, QString("Guest Name"));
        QCOMPARE(stack->inputs().message.text, QString("\"Best wishes!\""));
        QCOMPARE(stack->inputs().name.style.maxLines, 1);
        QCOMPARE(stack->inputs().message.style.maxLines, 3);
    }

    void placeholderIsCutToTheShape_data() {
        QTest::addColumn<QString>("shape");
        // Whether the placeholder still covers the photo's corner, that is, whether the shape
        // leaves the square uncut.
        QTest::addColumn<bool>("cornerShown");
        QTest::newRow("circle") << "Circle" << false;
        QTest::newRow("rounded rectangle") << "Rounded Rectangle" << false;
        QTest::newRow("diamond") << "Diamond" << false;
        QTest::newRow("heart") << "Heart" << false;
        QTest::newRow("custom shape without a mask") << "Custom Shape" << true;
        QTest::newRow("square") << "Square" << true;
        // A shape name that is not recognised falls back to the full square and hides nothing.
        QTest::newRow("unknown shape") << "Hexagon" << true;
    }

    void placeholderIsCutToTheShape() {
        QFETCH(QString, shape);
        QFETCH(bool, cornerShown);
        Shown shown;
        shown.preview->setDesign({.selectedShape = shape});
        QWidget* photo = shown.preview->photo();
        // Without a mask path even "Custom Shape" gets no mask component, which is why its row
        // expects the corner to show.
        QVERIFY(qobject_cast<CustomShapeMask*>(photo) == nullptr);
        const QImage picture = grabbed(shown.window);
        const auto at = [&](int x, int y) {
            return picture.pixelColor(photo->mapTo(&shown.window, QPoint(x, y)));
        };
        const QColor grey = Theme::color(Theme::previewPlaceholder);
        // In the square of 150 the point (3, 3) lies 72 from the centre on both axes, about 102
        // away and so beyond the circle's radius of 75. The point (30, 75) is only 45 from the
        // centre and has to be grey for each shape in the table.
        QCOMPARE(colorsNear(at(3, 3), grey, 4), cornerShown);
        QVERIFY(colorsNear(at(30, 75), grey, 4));
    }

    void backgroundCoversTheBoxUnderTheDimming_data() {
        QTest::addColumn<int>("background"); // 0 none, 1 wide picture, 2 missing file
        QTest::addColumn<QColor>("expected");
        const auto dimmed = [](QColor color) {
            // The dimming leaves 85 percent of each channel, so a green of 200 is expected as 170
            // and a red of 40 as 34.
            return QColor(qRound(color.red() * 0.85), qRound(color.green() * 0.85),
                          qRound(color.blue() * 0.85));
        };
        const QColor fallback = Theme::color(Theme::previewFallbackFill);
        QTest::newRow("none") << 0 << dimmed(fallback);
        // Far wider than the box: only its middle band survives the crop.
        QTest::newRow("wide picture") << 1 << dimmed(QColor(40, 200, 90));
        QTest::newRow("missing file") << 2 << dimmed(fallback);
    }

    void backgroundCoversTheBoxUnderTheDimming() {
        QFETCH(int, background);
        QFETCH(QColor, expected);
        EventDesign::Fields design;
        if (background == 1) {
            design.backgroundPath =
                write("bands.png", bandedPhoto(900, 100, Qt::red, QColor(40, 200, 90), Qt::blue));
        } else if (background == 2) {
            design.backgroundPath = m_dir.filePath("no_such_background.png");
        }
        Shown shown;
        shown.preview->setDesign(design);
        settle();
        const QImage picture = grabbed(shown.window);
        const QRect box = shown.preview->boxRect();
        // One point near the left edge, one on the middle line and one near the right edge, so a
        // red or blue side band that survived the crop would be noticed.
        for (const QPoint& point : {box.topLeft() + QPoint(14, 60), box.center() + QPoint(0, 120),
                                    box.topRight() + QPoint(-14, 120)}) {
            QVERIFY2(colorsNear(picture.pixelColor(point), expected, 3),
                     qPrintable(picture.pixelColor(point).name()));
        }
    }

    void aBackgroundIsDecodedForEverySizeOfItsBox_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("jpeg") << QByteArray("jpg");
        QTest::newRow("png") << QByteArray("png");
    }

    void aBackgroundIsDecodedForEverySizeOfItsBox() {
        QFETCH(QByteArray, format);
        const QColor left(230, 30, 30);
        const QColor middle(30, 200, 60);
        const QString path =
            write("edges." + format, bandedPhoto(1920, 1080, left, middle, Qt::blue), format);
        // As the design screen does it: the preview gets its design before its layout has
        // placed it.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        window.resize(700, 520);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Created in a window that is already visible, the preview has no place of its own until
        // the layout, on the event loop, positions and shows it. The first decode must end up
        // matching that later size.
        auto* preview = new DesignPreview(&window);
        preview->setDesign({.backgroundPath = path});
        column->addWidget(preview);
        column->addStretch(1);

        const auto shownBox = [&] {
            // Decoded pictures are measured in device pixels: at a ratio of 1.5 a box of 600 by
            // 400 calls for 900 by 600.
            return (QSizeF(preview->boxRect().size()) * preview->devicePixelRatioF()).toSize();
        };
        const auto dimmed = [](QColor color) {
            return QColor(qRound(color.red() * 0.85), qRound(color.green() * 0.85),
                          qRound(color.blue() * 0.85));
        };
        // The band edge a third of the way across stays a clean step, not a blur.
        const auto edgeIsSharp = [&] {
            const QImage picture = grabbed(*preview);
            const QRect box = preview->boxRect();
            // A third of the box matches a third of the picture as long as the box is no narrower
            // in proportion than 16:9, because covering it then crops only the top and bottom. In
            // a box 600 wide the edge falls 200 from its left, and the samples lie at 197 and 203.
            const int edge = box.left() + box.width() / 3;
            const int y = box.top() + 20;
            return colorsNear(picture.pixelColor(edge - 3, y), dimmed(left), 24) &&
                   colorsNear(picture.pixelColor(edge + 3, y), dimmed(middle), 24);
        };
        QTRY_COMPARE_WITH_TIMEOUT(preview->background()->decodedSize(), shownBox(), 10000);
        // Guards against a match at some small size from before the layout ran; the window is 700
        // wide.
        QVERIFY(shownBox().width() > 600);
        QCOMPARE(preview->background()->image().size(), shownBox());
        settle();
        QVERIFY(edgeIsSharp());

        // The picture decoded for the smaller box would turn blurry if it were merely stretched,
        // so growing the window has to bring a second decode at the new size.
        window.resize(1100, 760);
        QTRY_COMPARE_WITH_TIMEOUT(preview->background()->decodedSize(), shownBox(), 10000);
        QVERIFY(shownBox().width() > 1000);
        settle();
        QVERIFY(edgeIsSharp());
    }

    void logoSitsTopRightWithinItsBounds_data() {
        QTest::addColumn<QSize>("logoSize");
        QTest::addColumn<QSize>("shownSize");
        // The bounds are 130 by 60 and the smaller ratio wins. For 400 by 120 that is 130 / 400 =
        // 0.325, giving 130 by 39; for 100 by 300 it is 60 / 300 = 0.2, giving 20 by 60. A logo
        // already within the bounds is not enlarged.
        QTest::newRow("wide logo is shrunk") << QSize(400, 120) << QSize(130, 39);
        QTest::newRow("tall logo is shrunk") << QSize(100, 300) << QSize(20, 60);
        QTest::newRow("small logo keeps its size") << QSize(40, 20) << QSize(40, 20);
    }

    void logoSitsTopRightWithinItsBounds() {
        QFETCH(QSize, logoSize);
        QFETCH(QSize, shownSize);
        QImage logo(logoSize, QImage::Format_RGB32);
        logo.fill(QColor(250, 200, 40));
        Shown shown;
        shown.preview->setDesign({.logoPath = write("logo.png", logo)});
        settle();
        // Held at the size it is shown, never whole.
        QCOMPARE(shown.preview->logo()->image().size(),
                 (QSizeF(shownSize) * shown.preview->devicePixelRatioF()).toSize());
        const QImage picture = grabbed(shown.window);
        const QRect box = shown.preview->boxRect();
        // QRect::right() is the last column inside the box, so one is added before the margin of
        // 18 is taken off. In a box of columns 0 to 499 a logo 130 wide starts at 352 and ends at
        // 481, leaving 18 columns free.
        const QRect expected(QPoint(box.right() + 1 - 18 - shownSize.width(), box.top() + 18),
                             shownSize);
        const QColor yellow(250, 200, 40);
        // One pixel inside has to be yellow and two pixels outside must not be; the columns
        // between are left unchecked, since scaling may blend the edge there.
        const QRect inside = expected.adjusted(1, 1, -1, -1);
        const QRect outside = expected.adjusted(-2, -2, 2, 2);
        for (const QPoint& point : {inside.topLeft(), inside.bottomRight()}) {
            QVERIFY(colorsNear(picture.pixelColor(point), yellow, 6));
        }
        for (const QPoint& point : {outside.topLeft(), outside.bottomRight()}) {
            QVERIFY(!colorsNear(picture.pixelColor(point), yellow, 60));
        }
    }

    void unchangedPicturesSurviveOtherChanges() {
        Shown shown;
        EventDesign::Fields design;
        design.selectedShape = "Custom Shape";
        design.customShapePath = write("star.png", starMask());
        const QSize frameSize(1000, 1000);
        design.framePath = frame("square.png", frameSize, "Circle");
        shown.preview->setDesign(design, frameSize);
        QTRY_VERIFY(shown.preview->shownComposition());
        auto* mask = qobject_cast<CustomShapeMask*>(shown.preview->photo());
        QVERIFY(mask);
        // Both pictures must have arrived before the next change, otherwise their presence
        // afterwards would not show that they were kept.
        QTRY_VERIFY(mask->hasMask() && shown.preview->shownComposition()->hasFramePicture());

        design.nameYAdjustment = 4;
        design.messageTextColor = "Yellow";
        design.nameFontFamily = "Poppins";
        shown.preview->setDesign(design, frameSize);
        // No event loop runs between setDesign and these checks. Had the mask or the frame been
        // dropped and loaded again, it would still be missing here, so finding both proves they
        // were kept.
        QCOMPARE(shown.preview->photo(), mask);
        QVERIFY(mask->hasMask());
        QVERIFY(shown.preview->shownComposition());
        QVERIFY(shown.preview->shownComposition()->hasFramePicture());

        // Another mask path: the same component, unmasked until the new mask loads.
        design.customShapePath = write("star_again.png", starMask());
        shown.preview->setDesign(design, frameSize);
        QCOMPARE(shown.preview->photo(), mask);
        QVERIFY(!mask->hasMask());
        QTRY_VERIFY(mask->hasMask());
    }

    void goldens_data() {
        // The name serves both as the reference's file name and as the prefix of the pictures
        // written for the row, so it has to be unique. The row's title is only for the test log.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<bool>("customMask");

        QTest::newRow("framed wide") << "preview_circle_wide_frame"
                                     << "Circle" << QSize(1920, 1080) << false;
        // An invalid QSize stands for a design without a frame: no frame file is written and no
        // size is passed on.
        QTest::newRow("frameless circle") << "preview_circle_frameless"
                                          << "Circle" << QSize() << false;
        QTest::newRow("custom mask") << "preview_custom_mask_frameless"
                                     << "Custom Shape" << QSize() << true;
    }

    void goldens() {
        QFETCH(QString, name);
        QFETCH(QString, shape);
        QFETCH(QSize, frameSize);
        QFETCH(bool, customMask);
        EventDesign::Fields design;
        design.selectedShape = shape;
        if (frameSize.isValid()) {
            design.framePath = frame(name + "_frame.png", frameSize, shape);
        }
        if (customMask) {
            design.customShapePath = write(name + "_mask.png", starMask());
        }
        Shown shown;
        // An invalid QSize must become nullopt here; passed on as it is, it would count as a known
        // size.
        shown.preview->setDesign(design, frameSize.isValid() ? std::optional<QSize>(frameSize)
                                                             : std::nullopt);
        settle();
        QVERIFY(!shown.preview->showsProgress());
        const QImage rendered = grabbed(shown.window);

        const test::GoldenCheck golden = test::checkGolden(rendered, goldenFolder(), name);
        // A reference written in this run has nothing to be compared with, so the row is reported
        // as skipped, not as passed.
        if (golden.written) {
            QSKIP("reference written");
        }
        QVERIFY2(golden.failure.isEmpty(), qPrintable(golden.failure));
    }

    void screenshots_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<bool>("customMask");
        QTest::addColumn<QString>("nameFont");
        QTest::addColumn<QString>("color");
        QTest::addColumn<double>("nameAdjustment");

        QTest::newRow("circle plain") << "circle_plain"
                                      << "Circle" << QSize() << false << false << false << "Default"
                                      << "White" << 0.0;
        QTest::newRow("rounded with background and logo")
            << "rounded_background_logo"
            << "Rounded Rectangle" << QSize() << true << true << false << "Poppins"
            << "Yellow" << 0.0;
        QTest::newRow("diamond wide frame")
            << "diamond_wide_frame"
            << "Diamond" << QSize(1920, 1080) << true << true << false << "Playfair Display"
            << "Cyan" << 0.0;
        QTest::newRow("heart portrait frame")
            << "heart_portrait_frame"
            << "Heart" << QSize(1200, 1500) << false << true << false << "Caveat"
            << "Pink" << 0.0;
        // The only row with a name adjustment other than zero, so that a shifted name is pictured
        // too.
        QTest::newRow("square frame, texts below the canvas")
            << "circle_square_frame"
            << "Circle" << QSize(1000, 1000) << true << false << false << "Default"
            << "White" << -3.0;
        QTest::newRow("custom mask framed")
            << "custom_mask_framed"
            << "Custom Shape" << QSize(1920, 1080) << true << true << true << "Permanent Marker"
            << "Orange" << 0.0;
        QTest::newRow("custom shape without mask")
            << "custom_without_mask"
            << "Custom Shape" << QSize() << false << false << false << "Audiowide"
            << "Green" << 0.0;
    }

    void screenshots() {
        QFETCH(QString, name);
        QFETCH(QString, shape);
        QFETCH(QSize, frameSize);
        QFETCH(bool, background);
        QFETCH(bool, logo);
        QFETCH(bool, customMask);
        QFETCH(QString, nameFont);
        QFETCH(QString, color);
        QFETCH(double, nameAdjustment);
        EventDesign::Fields design;
        design.selectedShape = shape;
        design.nameFontFamily = nameFont;
        design.messageFontFamily = nameFont;
        design.nameTextColor = color;
        design.nameYAdjustment = nameAdjustment;
        if (frameSize.isValid()) {
            // "Custom Shape" names no outline, since its outline comes from the mask file, so the
            // frame's hole is cut as a circle instead.
            const QString outline = shape == u"Custom Shape" ? QString("Circle") : shape;
            design.framePath = frame(name + "_frame.png", frameSize, outline);
        }
        if (background) {
            // The background may be a JPEG because it has no transparent parts; frame, logo and
            // mask go through PNG, which keeps their alpha channel.
            design.backgroundPath = write(name + "_background.jpg", scenePhoto(1600, 900), "jpg");
        }
        if (logo) {
            design.logoPath = write(name + "_logo.png", logoPicture());
        }
        if (customMask) {
            design.customShapePath = write(name + "_mask.png", starMask());
        }
        Shown shown;
        shown.preview->setDesign(design, frameSize.isValid() ? std::optional<QSize>(frameSize)
                                                             : std::nullopt);
        settle();
        // Nothing is compared with a reference here: a row fails only if the progress indicator is
        // still showing or the picture cannot be saved.
        QVERIFY(!shown.preview->showsProgress());
        const QString file = QDir(screenshotFolder()).filePath("design_preview_" + name + ".png");
        QVERIFY(shown.window.grab().save(file));
    }
};

QTEST_MAIN(TestDesignPreview)
#include "test_design_preview.moc"
