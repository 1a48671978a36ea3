/*
 * Checks the height DesignTextPainter reports for a text, which depends on the style's line limit
 * and line height and on the width of the box. Expected heights are given as a number of lines, so
 * the table holds whatever font the machine supplies.
 */
#include "design/design_text_painter.h"

#include <QTest>

using namespace glimmora;

class TestDesignTextPainter : public QObject {
    Q_OBJECT

private slots:
    // The height a text takes is what lays out the frameless preview stack.
    void heightCountsOnlyTheLinesShown_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<double>("boxWidth");
        QTest::addColumn<int>("expectedLines");
        // 252 characters, far more than three lines of a 120 wide box can hold, so the line limit
        // decides the height.
        const QString longText = QString("many words that wrap ").repeated(12);
        QTest::newRow("one short line") << "Guest Name" << 1 << 240.0 << 1;
        QTest::newRow("wrapped, held to three lines") << longText << 3 << 120.0 << 3;
        QTest::newRow("wrapped, held to one line") << longText << 1 << 120.0 << 1;
        QTest::newRow("two hard lines") << "first\nsecond" << 3 << 240.0 << 2;
        QTest::newRow("nothing to show") << "" << 3 << 240.0 << 0;
        // A box without width shows no line, so the height is 0 although there is text.
        QTest::newRow("no room") << "Guest Name" << 1 << 0.0 << 0;
    }

    void heightCountsOnlyTheLinesShown() {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(double, boxWidth);
        QFETCH(int, expectedLines);
        DesignTextPainter::Style style;
        style.pixelSize = 14;
        style.maxLines = maxLines;
        // One line measured in the same style serves as the unit.
        const double line = DesignTextPainter::height("x", style, 240);
        QVERIFY(line > 0);
        QCOMPARE(DesignTextPainter::height(text, style, boxWidth), expectedLines * line);
    }

    void aSetLineHeightSetsEachLine() {
        DesignTextPainter::Style style;
        style.pixelSize = 20;
        style.maxLines = 3;
        style.lineHeight = 1.5;
        // Two lines of 20 × 1.5 = 30 each; the limit of three adds nothing.
        QCOMPARE(DesignTextPainter::height("first\nsecond", style, 240), 60.0);
    }
};

// Measuring text needs a GUI application, which QTEST_GUILESS_MAIN does not create.
QTEST_MAIN(TestDesignTextPainter)
#include "test_design_text_painter.moc"
