/*
 * Pins the numbers and names a design's layout rests on: where the photo square and its texts lie,
 * which weight and colour a text gets, how adjustments and built-in frames are written, and which
 * points an outline holds. Qt Test calls a slot's _data partner first, then runs the slot once per
 * row; the slot fetches its inputs from the row and compares the result with the expected columns.
 * The slots share no state, so their order does not matter. Shapes are checked three ways: the
 * path by points, the clippers against that path, and the template image by pixels.
 */
#include "design/design_geometry.h"
#include "design/diamond_clipper.h"
#include "design/heart_clipper.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace glimmora;

class TestDesignGeometry : public QObject {
    Q_OBJECT

private slots:
    void referencePhotoSquare_data() {
        QTest::addColumn<QSizeF>("canvas");
        QTest::addColumn<QRectF>("photo");
        // The square stays 1000 wide and is centred: (1920 - 1000) / 2 = 460 and (1080 - 1000) / 2
        // = 40.
        QTest::newRow("1920x1080") << QSizeF(1920, 1080) << QRectF(460, 40, 1000, 1000);
        QTest::newRow("1000x1000") << QSizeF(1000, 1000) << QRectF(0, 0, 1000, 1000);
        // A smaller canvas does not shrink the square; its origin goes negative instead: (800 -
        // 1000) / 2 = -100 and (600 - 1000) / 2 = -200.
        QTest::newRow("smaller frame") << QSizeF(800, 600) << QRectF(-100, -200, 1000, 1000);
    }
    void referencePhotoSquare() {
        QFETCH(QSizeF, canvas);
        QFETCH(QRectF, photo);
        QCOMPARE(referencePhotoRect(canvas), photo);
    }

    void textPlacement_data() {
        QTest::addColumn<QRectF>("photo");
        QTest::addColumn<double>("nameAdjustment");
        QTest::addColumn<double>("messageAdjustment");
        QTest::addColumn<double>("boxLeft");
        QTest::addColumn<double>("boxWidth");
        QTest::addColumn<double>("nameTop");
        QTest::addColumn<double>("messageTop");
        // One unit is the photo's extent / 150, so 1 here. The box starts 0.3 extents left of the
        // photo and is 1.6 extents wide; the name starts 3 units below the photo's bottom and the
        // message 30: 150 + 3 = 153 and 150 + 30 = 180.
        QTest::newRow("preview") << QRectF(0, 0, 150, 150) << 0.0 << 0.0 << -45.0 << 240.0 << 153.0
                                 << 180.0;
        // The photo's bottom is at 1300 and a unit is 1000 / 150, so the texts start at 1300 + 20
        // and 1300 + 200.
        QTest::newRow("reference")
            << QRectF(0, 300, 1000, 1000) << 0.0 << 0.0 << -300.0 << 1600.0 << 1320.0 << 1500.0;
        // -3 and -30 put the texts' tops exactly on the photo's bottom edge.
        QTest::newRow("onto the edge")
            << QRectF(0, 0, 150, 150) << -3.0 << -30.0 << -45.0 << 240.0 << 150.0 << 150.0;
        // Adjustments count in units, not pixels, and add to the default gaps: 1040 + (3 + 3) ×
        // 1000 / 150 = 1080 and 1040 + (30 + 1.5) × 1000 / 150 = 1250. The box follows the photo's
        // left edge: 460 - 300 = 160.
        QTest::newRow("moved down")
            << QRectF(460, 40, 1000, 1000) << 3.0 << 1.5 << 160.0 << 1600.0 << 1080.0 << 1250.0;
        // Hand-edited documents: laid out as the bound, or as 0 when not a number.
        QTest::newRow("at the bound")
            << QRectF(0, 0, 150, 150) << 1000.0 << -1000.0 << -45.0 << 240.0 << 1153.0 << -820.0;
        // Both values are clamped to 1000 units either way, so the tops equal those of the row
        // above: 150 + 3 + 1000 = 1153 and 150 + 30 - 1000 = -820.
        QTest::newRow("beyond the bound")
            << QRectF(0, 0, 150, 150) << 1e12 << -3e9 << -45.0 << 240.0 << 1153.0 << -820.0;
        QTest::newRow("not finite")
            << QRectF(0, 0, 150, 150) << qInf() << qQNaN() << -45.0 << 240.0 << 153.0 << 180.0;
    }
    void textPlacement() {
        QFETCH(QRectF, photo);
        QFETCH(double, nameAdjustment);
        QFETCH(double, messageAdjustment);
        const DesignTextPlacement placement =
            designTextPlacement(photo, nameAdjustment, messageAdjustment);
        // QTEST takes the expected value from the column its second argument names, so these
        // strings must match the names given to addColumn.
        QTEST(placement.boxLeft, "boxLeft");
        QTEST(placement.boxWidth, "boxWidth");
        QTEST(placement.nameTop, "nameTop");
        QTEST(placement.messageTop, "messageTop");
    }

    void fontWeights_data() {
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("nameWeight");
        QTest::addColumn<int>("messageWeight");
        QTest::addColumn<QString>("family");
        // A null family means the font names none. Default is the one choice here that sets the
        // name bolder than the message.
        QTest::newRow("Default") << "Default" << 700 << 400 << QString();
        QTest::newRow("unknown reads as Default") << "Comic Sans" << 700 << 400 << QString();
        QTest::newRow("Segoe UI") << "Segoe UI" << 400 << 400 << "Segoe UI";
        QTest::newRow("Roboto Black") << "Roboto Black" << 900 << 900 << "Roboto";
        QTest::newRow("Caveat") << "Caveat" << 600 << 600 << "Caveat";
        QTest::newRow("Playfair Display") << "Playfair Display" << 500 << 500 << "Playfair Display";
        // Outer spaces are dropped before the lookup, and the family comes back without them.
        QTest::newRow("Poppins, padded") << "  Poppins " << 600 << 600 << "Poppins";
        QTest::newRow("Audiowide") << "Audiowide" << 400 << 400 << "Audiowide";
    }
    void fontWeights() {
        QFETCH(QString, font);
        QFETCH(QString, family);
        QTEST(designFontWeight(font, true), "nameWeight");
        QTEST(designFontWeight(font, false), "messageWeight");
        QCOMPARE(designFontFamily(font).value_or(QString()), family);
        // QString equality treats null and empty alike, so the line above would accept an empty
        // family that is present. This one requires that no value comes back where the row expects
        // none.
        QCOMPARE(designFontFamily(font).has_value(), !family.isNull());
    }

    void textColors_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("argb");
        // Letter case and outer spaces do not count. The expected values hold alpha in the top
        // byte, so a leading FF means opaque.
        QTest::newRow("Red with spaces") << " Red  " << 0xFFFF5252u;
        QTest::newRow("RED") << "RED" << 0xFFFF5252u;
        QTest::newRow("Black") << "Black" << 0xFF000000u;
        QTest::newRow("yellow") << "yellow" << 0xFFFFEB3Bu;
        QTest::newRow("Cyan") << "Cyan" << 0xFF18FFFFu;
        QTest::newRow("Green") << "Green" << 0xFF69F0AEu;
        QTest::newRow("Orange") << "Orange" << 0xFFFFAB40u;
        QTest::newRow("Pink") << "Pink" << 0xFFFF4081u;
        // A name outside the palette falls back to opaque white, as an empty one does.
        QTest::newRow("Purple") << "Purple" << 0xFFFFFFFFu;
        QTest::newRow("empty") << "" << 0xFFFFFFFFu;
    }
    void textColors() {
        QFETCH(QString, name);
        QFETCH(uint, argb);
        QCOMPARE(designTextColor(name).rgba(), argb);
    }

    void previewScale_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        // The scale brings the given width to 150: 150 / 1000 = 0.15. The rows below expect 0
        // where a plain division could give an infinite, negative or NaN scale.
        QTest::newRow("1000") << 1000.0 << 0.15;
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("negative") << -5.0 << 0.0;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0.0;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void previewScale() {
        QFETCH(double, width);
        QTEST(designPreviewCanvasScale(width), "scale");
    }

    void adjustmentTexts_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("signedText");
        QTest::newRow("zero") << 0.0 << "0"
                              << "0";
        // In the signed text a zero carries neither plus nor minus, even when its sign bit is set.
        QTest::newRow("negative zero") << -0.0 << "-0"
                                       << "0";
        QTest::newRow("5") << 5.0 << "5"
                           << "+5";
        QTest::newRow("2.5") << 2.5 << "2.5"
                             << "+2.5";
        QTest::newRow("-3") << -3.0 << "-3"
                            << "-3";
        QTest::newRow("-0.75") << -0.75 << "-0.75"
                               << "-0.75";
        QTest::newRow("0.1") << 0.1 << "0.1"
                             << "+0.1";
    }
    void adjustmentTexts() {
        QFETCH(double, value);
        QFETCH(QString, plain);
        QFETCH(QString, signedText);
        // Negative zero equals 0, so just its sign bit tells it from the zero row. It skips the
        // plain text and is compared in the signed form.
        if (value != 0 || !std::signbit(value)) {
            QCOMPARE(formatAdjustment(value), plain);
        }
        QCOMPARE(formatSignedYAdjustment(value), signedText);
    }

    void storedFrameNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("asset");
        QTest::newRow("windows path")
            << R"(D:\Events\.glimmora_builtin_frames\glimmora_builtin_diamond_frame_3.png)"
            << "assets/frames/diamond_frame_3.png";
        // Either kind of slash ends the folder part. The prefix glimmora_builtin_ is then taken
        // off the file name and the rest placed under assets/frames/.
        QTest::newRow("slashes")
            << "/e/.glimmora_builtin_frames/glimmora_builtin_circle_frame_1.png"
            << "assets/frames/circle_frame_1.png";
        QTest::newRow("bare name") << "glimmora_builtin_rounded_rectangle_frame_2.png"
                                   << "assets/frames/rounded_rectangle_frame_2.png";
        QTest::newRow("own frame") << R"(D:\my_frame.png)" << QString();
        // The prefix is matched with exact case, so this name is not read as a built-in frame.
        QTest::newRow("case counts") << R"(D:\GLIMMORA_builtin_heart_frame_1.png)" << QString();
        QTest::newRow("empty") << "" << QString();
    }
    void storedFrameNames() {
        QFETCH(QString, path);
        QFETCH(QString, asset);
        QCOMPARE(builtInFrameAssetFromStoredPath(path).value_or(QString()), asset);
    }

    void frameTable() {
        QCOMPARE(builtInFrameAssets(PhotoShape::Heart),
                 QStringList({"assets/frames/heart_frame_1.png", "assets/frames/heart_frame_2.png",
                              "assets/frames/heart_frame_3.png"}));
        QVERIFY(builtInFrameAssets(PhotoShape::CustomShape).isEmpty());
        QVERIFY(builtInFrameAssets(PhotoShape::Square).isEmpty());
        // An asset path written with backslashes gives the same stored name; only the file name is
        // kept, behind the prefix.
        QCOMPARE(builtInFrameStoredFileName(R"(assets\frames\heart_frame_2.png)"),
                 "glimmora_builtin_heart_frame_2.png");
        QVERIFY(!builtInFrameAssetFromStoredPath(std::nullopt));
        // Every asset finds itself again through its stored name.
        for (const char* shape : {"Circle", "Rounded Rectangle", "Diamond", "Heart"}) {
            for (const QString& asset : builtInFrameAssets(designPhotoShape(shape))) {
                QCOMPARE(builtInFrameAssetFromStoredPath(builtInFrameStoredFileName(asset)), asset);
            }
        }
    }

    // Points inside (or outside) each outline on the 1000 reference.
    void outlines_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("inside");
        QTest::newRow("circle centre") << "Circle" << QPointF(500, 500) << true;
        QTest::newRow("circle corner") << "Circle" << QPointF(40, 40) << false;
        // These two rows bracket a circular corner's radius: above about 35 it cuts off (10, 10),
        // and below about 154 it still leaves (130, 2) inside.
        QTest::newRow("rounded corner cut") << "Rounded Rectangle" << QPointF(10, 10) << false;
        QTest::newRow("rounded edge kept") << "Rounded Rectangle" << QPointF(130, 2) << true;
        // A diamond reaching the middle of all four sides holds a point when its distances from
        // the centre add up to at most 500. Here that is 0 + 495; for (240, 240) it is 260 + 260 =
        // 520, just outside.
        QTest::newRow("diamond top") << "Diamond" << QPointF(500, 5) << true;
        QTest::newRow("diamond corner") << "Diamond" << QPointF(240, 240) << false;
        // The heart ends at nine tenths of the height, so 920 is below its tip while 880 is still
        // inside.
        QTest::newRow("heart bottom tenth") << "Heart" << QPointF(500, 920) << false;
        QTest::newRow("heart side margin") << "Heart" << QPointF(70, 300) << false;
        QTest::newRow("heart notch") << "Heart" << QPointF(500, 200) << false;
        QTest::newRow("heart lobe") << "Heart" << QPointF(250, 300) << true;
        QTest::newRow("heart tip") << "Heart" << QPointF(500, 880) << true;
        QTest::newRow("square corner") << "Square" << QPointF(1, 1) << true;
        // A shape name that is not known gets the whole rectangle, so even a point next to the
        // corner is inside.
        QTest::newRow("unknown shape corner") << "Hexagon" << QPointF(999, 999) << true;
    }
    void outlines() {
        QFETCH(QString, shape);
        QFETCH(QPointF, point);
        QFETCH(bool, inside);
        QCOMPARE(designShapePath(designPhotoShape(shape), QRectF(0, 0, 1000, 1000)).contains(point),
                 inside);
        // Moved and scaled, the outline keeps its proportions.
        const QRectF moved(200, 100, 500, 250);
        // The rectangle is 500 by 250, so x shrinks to a half and y to a quarter before the offset
        // is added: (500, 5) becomes (450, 101.25). The unequal factors would expose an outline
        // that assumes a square.
        const QPointF mapped(200 + point.x() / 2, 100 + point.y() / 4);
        QCOMPARE(designShapePath(designPhotoShape(shape), moved).contains(mapped), inside);
    }

    void clippersMatchTheExportOutline() {
        const QSizeF size(300, 200);
        // QPainterPath equality compares the elements of both paths, so the clipper must build the
        // same outline in the same order, not merely cover the same area.
        QCOMPARE(DiamondClipper().getClip(size),
                 designShapePath(PhotoShape::Diamond, QRectF(QPointF(0, 0), size)));
        QCOMPARE(HeartClipper().getClip(size),
                 designShapePath(PhotoShape::Heart, QRectF(QPointF(0, 0), size)));
        // Nine tenths of the height: 0.9 × 200 = 180.
        QCOMPARE(HeartClipper().getClip(size).boundingRect().bottom(), 180.0);
    }

    void shapeTemplates_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QPoint>("inside");
        QTest::addColumn<QPoint>("outside");
        QTest::newRow("Circle") << "Circle" << QPoint(500, 500) << QPoint(20, 20);
        QTest::newRow("Rounded Rectangle") << "Rounded Rectangle" << QPoint(5, 500) << QPoint(3, 3);
        QTest::newRow("Diamond") << "Diamond" << QPoint(500, 10) << QPoint(100, 100);
        QTest::newRow("Heart") << "Heart" << QPoint(250, 300) << QPoint(500, 950);
    }
    void shapeTemplates() {
        QFETCH(QString, shape);
        QFETCH(QPoint, inside);
        QFETCH(QPoint, outside);
        const QImage image = createShapeTemplate(designPhotoShape(shape));
        QCOMPARE(image.size(), QSize(1000, 1000));
        QCOMPARE(image.pixel(inside), qRgba(255, 255, 255, 255));
        // Alpha alone is compared, since the colour of a fully clear pixel has no visible effect.
        QCOMPARE(qAlpha(image.pixel(outside)), 0);
    }

    void unknownShapeTemplateIsTransparent() {
        const QImage image = createShapeTemplate(PhotoShape::CustomShape);
        QCOMPARE(image.size(), QSize(1000, 1000));
        // Two opposite corners and the centre: an image filled whole, or one with any centred
        // shape, would fail here.
        for (const QPoint p : {QPoint(0, 0), QPoint(500, 500), QPoint(999, 999)}) {
            QCOMPARE(qAlpha(image.pixel(p)), 0);
        }
    }
};

// Paths, colours and QImage work without a window system, so a QCoreApplication is enough. The
// class is declared in a .cpp, which is why moc's output is included below it.
QTEST_GUILESS_MAIN(TestDesignGeometry)
#include "test_design_geometry.moc"
