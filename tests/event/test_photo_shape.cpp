/*
 * Holds two readings of one stored shape name side by side: designPhotoShape, which wants the
 * exact name, and liveWallPhotoShape, which is lenient. The first tests compare both on the same
 * strings and on each name photoShapeName gives. The others load an EventDesign from JSON, check
 * that its shape follows the strict reading, and check that writing it back leaves the stored text
 * alone.
 */
#include "event/event_design.h"
#include "event/photo_shape.h"

#include <QTest>

using namespace glimmora;

Q_DECLARE_METATYPE(glimmora::PhotoShape)

namespace QTest {
// Lets a failed QCOMPARE print the shape's name. QTest frees the returned text with delete[],
// hence the qstrdup copy; the specialisation has to stand before the first comparison that uses
// it.
template <> inline char* toString(const PhotoShape& shape) {
    return qstrdup(qPrintable(photoShapeName(shape)));
}
} // namespace QTest

class TestPhotoShape : public QObject {
    Q_OBJECT

private slots:
    // The design (setup, preview, export) and the live wall read the same stored value by
    // different rules.
    void readingRules_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<PhotoShape>("design");
        QTest::addColumn<PhotoShape>("wall");
        QTest::newRow("circle") << "Circle" << PhotoShape::Circle << PhotoShape::Circle;
        QTest::newRow("rounded rectangle")
            << "Rounded Rectangle" << PhotoShape::RoundedRectangle << PhotoShape::RoundedRectangle;
        QTest::newRow("diamond") << "Diamond" << PhotoShape::Diamond << PhotoShape::Diamond;
        QTest::newRow("heart") << "Heart" << PhotoShape::Heart << PhotoShape::Heart;
        QTest::newRow("custom shape")
            << "Custom Shape" << PhotoShape::CustomShape << PhotoShape::CustomShape;
        // The wall ignores letter case and surrounding blanks, while the design falls back to the
        // square for both.
        QTest::newRow("other letter case") << "heart" << PhotoShape::Square << PhotoShape::Heart;
        QTest::newRow("padded") << " CIRCLE\t" << PhotoShape::Square << PhotoShape::Circle;
        // The wall also takes this short form, which is not the name photoShapeName gives.
        QTest::newRow("short custom") << "custom" << PhotoShape::Square << PhotoShape::CustomShape;
        // The one properly spelled name on which the readings differ: the wall has a rectangle,
        // the design draws a square.
        QTest::newRow("rectangle") << "Rectangle" << PhotoShape::Square << PhotoShape::Rectangle;
        QTest::newRow("square") << "Square" << PhotoShape::Square << PhotoShape::Square;
        QTest::newRow("wall default") << "square" << PhotoShape::Square << PhotoShape::Square;
        QTest::newRow("empty") << "" << PhotoShape::Square << PhotoShape::Square;
        QTest::newRow("unknown") << "Hexagon" << PhotoShape::Square << PhotoShape::Square;
    }
    void readingRules() {
        QFETCH(QString, stored);
        QFETCH(PhotoShape, design);
        QFETCH(PhotoShape, wall);
        QCOMPARE(designPhotoShape(stored), design);
        QCOMPARE(liveWallPhotoShape(stored), wall);
    }

    void everyNameReadsBackAsItsShape() {
        for (const PhotoShape shape :
             {PhotoShape::Circle, PhotoShape::RoundedRectangle, PhotoShape::Diamond,
              PhotoShape::Heart, PhotoShape::CustomShape, PhotoShape::Rectangle,
              PhotoShape::Square}) {
            QCOMPARE(liveWallPhotoShape(photoShapeName(shape)), shape);
            // The design has no rectangle of its own: it draws the plain square.
            QCOMPARE(designPhotoShape(photoShapeName(shape)),
                     shape == PhotoShape::Rectangle ? PhotoShape::Square : shape);
        }
    }

    // A loaded design knows its shape and still writes the stored text as it found it.
    void aDesignKeepsItsStoredText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<PhotoShape>("shape");
        QTest::newRow("named") << "Heart" << PhotoShape::Heart;
        // Here the text and the shape disagree: the design is a square, yet "heart" must be
        // written back, since the wall would still read it as a heart.
        QTest::newRow("other letter case") << "heart" << PhotoShape::Square;
        QTest::newRow("empty") << "" << PhotoShape::Square;
    }
    void aDesignKeepsItsStoredText() {
        QFETCH(QString, stored);
        QFETCH(PhotoShape, shape);
        Json json = Json::object();
        json["selectedShape"] = stored.toStdString();
        const EventDesign design = EventDesign::fromJson(json);
        QCOMPARE(design.shape(), shape);
        QCOMPARE(QString::fromStdString(design.toJson()["selectedShape"].get<std::string>()),
                 stored);
    }

    void aMissingShapeIsTheCircle() {
        // A missing key is not an empty one: without the key the shape is the circle, while a
        // stored "" gives the square, as in the rows above.
        QCOMPARE(EventDesign::fromJson(Json::object()).shape(), PhotoShape::Circle);
        QCOMPARE(EventDesign().shape(), PhotoShape::Circle);
    }
};

QTEST_GUILESS_MAIN(TestPhotoShape)
#include "test_photo_shape.moc"
