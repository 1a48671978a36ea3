// What the operator sees in the live preview is what the export renders: the same photo shape,
// in the same place on the frame's canvas.
#include "design/design_fonts.h"
#include "design/display_layout.h"
#include "export/display_photo_renderer.h"
#include "support/design_fixtures.h"
#include "support/screenshots.h"
#include "ui/design_setup/design_preview.h"
#include "ui/design_setup/designer_canvas_composition.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

namespace {

const QColor rim(0, 255, 0);

// The margins leave room for smoothing. Pure rim (0, 255, 0) passes, the grey photo (97, 97, 97)
// fails, and an even blend of the two, about (48, 176, 48), fails on green and so counts as photo.
bool isRim(QRgb pixel) {
    return qGreen(pixel) > 200 && qRed(pixel) < 90 && qBlue(pixel) < 90;
}

} // namespace

// Each row renders one design both ways and compares only where rim shows and where it does not,
// so differences in text or shading inside the hole do not matter.
class TestPreviewMatchesExport : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        DesignFonts::registerBundled();
        Theme::apply(*qApp);
    }

    void sameShapeSamePlace_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QSize>("frameSize");
        QTest::newRow("circle wide") << "Circle" << QSize(1600, 1200);
        QTest::newRow("heart portrait") << "Heart" << QSize(1200, 1600);
        QTest::newRow("diamond wide") << "Diamond" << QSize(1920, 1080);
        QTest::newRow("rounded square") << "Rounded Rectangle" << QSize(1400, 1400);
    }
    void sameShapeSamePlace() {
        QFETCH(QString, shape);
        QFETCH(QSize, frameSize);
        const QString frame = m_dir.filePath(shape + QStringLiteral("_frame.png"));
        // PNG is lossless, so the rim keeps its exact green for both renderers.
        QVERIFY(holeFrame(frameSize, shape, rim).save(frame));
        const QString photo = m_dir.filePath(QStringLiteral("grey.jpg"));
        QImage grey(1000, 1000, QImage::Format_RGB32);
        grey.fill(QColor::fromRgb(0xFF616161));
        QVERIFY(grey.save(photo));
        EventDesign::Fields design;
        design.selectedShape = shape;
        design.framePath = frame;

        DesignPreview preview;
        // The height follows from the width, so the preview has the proportions it asks for.
        preview.resize(900, preview.heightForWidth(900));
        preview.setDesign(design, frameSize);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // The composition appears first and its frame picture later. Both waits are needed, since
        // a grab in between would show no rim.
        QTRY_VERIFY_WITH_TIMEOUT(preview.shownComposition(), 10000);
        DesignerCanvasComposition* composition = preview.shownComposition();
        QTRY_VERIFY_WITH_TIMEOUT(composition->hasFramePicture(), 10000);
        QTest::qWait(200);
        // The canvas is known in the composition's coordinates, but the grab below is of the whole
        // preview, so it is shifted by the composition's position there.
        const QRect canvas = composition->canvasRect()
                                 .translated(composition->mapTo(&preview, QPoint(0, 0)))
                                 .toRect();
        const QImage shown =
            preview.grab().toImage().copy(canvas).convertToFormat(QImage::Format_RGB32);

        const EventModel event(EventModel::Fields{.eventId = "1", .design = EventDesign(design)});
        const QImage rendered =
            DisplayPhotoRenderer::renderImage(event, photo,
                                              {QStringLiteral("grey.jpg"),
                                               QStringLiteral("Guest Name"),
                                               QStringLiteral("\"Best wishes!\""),
                                               {}});
        // The export's picture may reach beyond the frame for its texts: only the frame's own
        // canvas is compared.
        const DisplayLayout layout = DisplayLayout::compute(EventDesign(design), frameSize);
        // Turns layout units into rendered pixels: a layout 1600 wide rendered 800 wide gives 0.5,
        // and the shift and the canvas are both scaled by it.
        const double toPixels = rendered.width() / layout.outputSize.width();
        const QRect frameArea(QPointF(layout.shift * toPixels).toPoint(),
                              (layout.canvas * toPixels).toSize());
        // Scaled to exactly the preview's size, ignoring the aspect ratio, so one x and y address
        // the same spot in both pictures.
        const QImage exported =
            rendered.copy(frameArea)
                .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        // Saved before the comparison, so both pictures are there to look at when it fails. Each
        // row overwrites those of the row before.
        QVERIFY(shown.save(QDir(screenshotFolder()).filePath("preview_vs_export_preview.png")));
        QVERIFY(exported.save(QDir(screenshotFolder()).filePath("preview_vs_export_export.png")));

        // The frame's rim is where the photo is not: the two agree on it almost everywhere
        // (the edges of an anti-aliased outline and text strokes aside).
        qint64 differing = 0;
        // Counts the export's pixels that are not rim. Without it, two pictures entirely covered
        // in green would agree perfectly and pass.
        qint64 hole = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const bool a = isRim(shown.pixel(x, y));
                const bool b = isRim(exported.pixel(x, y));
                differing += a != b ? 1 : 0;
                hole += !b ? 1 : 0;
            }
        }
        QVERIFY(hole > 0);
        // On a canvas of 800 x 600, or 480,000 pixels, fewer than 14,400 may differ.
        const double share = double(differing) / double(shown.width() * shown.height());
        QVERIFY2(share < 0.03, qPrintable(QStringLiteral("%1 of the canvas differs").arg(share)));
    }
};

QTEST_MAIN(TestPreviewMatchesExport)
#include "test_preview_matches_export.moc"
