// Guests' messages in every design font: three lines always fit the box reserved for them, a
// longer one ends in an ellipsis, and the wall breaks them as the export does.
#include "design/design_fonts.h"
#include "design/design_geometry.h"
#include "design/design_guest_text.h"
#include "event/event_document.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace glimmora;

namespace {

// Ascenders, capitals and descenders on every line, the last most of all.
const QString threeLines = QStringLiteral("Happy birthday, Greg!\nWhat a party\n"
                                          "Enjoy, guys! jpqy");
const QString longMessage = QString("So many words that they cannot all fit in here. ").repeated(5);

constexpr double exportUnit = 1000.0 / 150;
constexpr double exportBoxWidth = 1600;

// Where the text's own pixels (not its shadow) lie when painted with the box at `topLeft`.
QRect inkOf(const QImage& image) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // White text over its black shadow: only the text is bright.
            if (qAlpha(row[x]) > 40 && qGreen(row[x]) > 100) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

} // namespace

class TestDesignGuestText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { DesignFonts::registerBundled(); }

    void messagesFitTheirBoxInEveryFont_data() {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("cut");
        for (const QString& font : designFontFamilies()) {
            QTest::addRow("%s, three lines", qPrintable(font)) << font << threeLines << false;
            QTest::addRow("%s, long", qPrintable(font)) << font << longMessage << true;
        }
    }

    // At the export's size, the message's ink stays within its 1600 × 54u box.
    void messagesFitTheirBoxInEveryFont() {
        QFETCH(QString, font);
        QFETCH(QString, message);
        QFETCH(bool, cut);
        const DesignTextPainter::Style style =
            DesignGuestText::messageStyle(font, QStringLiteral("White"), exportUnit);
        const QStringList lines = DesignGuestText::lines(message, style, exportBoxWidth);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.last().endsWith(DesignGuestText::ellipsis), cut);
        if (!cut) {
            QCOMPARE(lines, threeLines.split(u'\n'));
        }

        const QRect box(
            100, 100, int(exportBoxWidth),
            int(std::round(design::messageMaxLines * design::messageLineUnits * exportUnit)));
        QImage image(box.size() + QSize(200, 200), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            DesignTextPainter::paint(painter, message, style, box.topLeft(), box.width());
        }
        const QRect ink = inkOf(image);
        QVERIFY(!ink.isEmpty());
        QVERIFY2(box.contains(ink), qPrintable(QStringLiteral("ink %1,%2 %3x%4 beyond the box")
                                                   .arg(ink.x())
                                                   .arg(ink.y())
                                                   .arg(ink.width())
                                                   .arg(ink.height())));
        // Three lines take the box, not a third of it.
        QVERIFY(ink.height() > box.height() / 2);
        QCOMPARE(DesignTextPainter::height(message, style, box.width()), 3 * 18 * exportUnit);
    }

    void theWallBreaksLinesAsTheExportDoes_data() {
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("message");
        const QString flowing = QStringLiteral(
            "Thank you for the most wonderful evening, we danced until our feet gave up");
        for (const QString& font : designFontFamilies()) {
            QTest::addRow("%s, flowing", qPrintable(font)) << font << flowing;
            QTest::addRow("%s, long", qPrintable(font)) << font << longMessage;
        }
    }

    // The export's photo extent is 1000; the wall's cards are 285, 205 and 143 at 1920 wide,
    // and smaller in the dashboard's preview.
    void theWallBreaksLinesAsTheExportDoes() {
        QFETCH(QString, font);
        QFETCH(QString, message);
        const QStringList exported = DesignGuestText::lines(
            message, DesignGuestText::messageStyle(font, "White", exportUnit), exportBoxWidth);
        QVERIFY(exported.size() > 1);
        for (const double extent : {285.0, 205.0, 143.0, 205.0 * 640 / 1920}) {
            const double unit = designTextUnit(extent);
            QCOMPARE(DesignGuestText::lines(message,
                                            DesignGuestText::messageStyle(font, "White", unit),
                                            design::textBoxWidthFactor * extent),
                     exported);
        }
    }

    void namesAndHardBreaks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one line") << "Ada" << 1 << QStringList{"Ada"};
        QTest::newRow("hard breaks within the limit")
            << "one\r\ntwo\nthree" << 3 << QStringList{"one", "two", "three"};
        QTest::newRow("a fourth hard line is cut")
            << "one\ntwo\nthree\nfour" << 3 << QStringList{"one", "two", "three four"};
        QTest::newRow("a second line of a name is cut")
            << "Ada\nLovelace" << 1 << QStringList{"Ada Lovelace"};
        QTest::newRow("nothing") << "" << 3 << QStringList{};
    }

    void namesAndHardBreaks() {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        QFETCH(QStringList, expected);
        DesignTextPainter::Style style = DesignGuestText::messageStyle("Default", "White", 1);
        style.maxLines = maxLines;
        // Wide enough for every line here: what is cut is cut by the line limit alone, and
        // what then fits the last line whole needs no ellipsis.
        QCOMPARE(DesignGuestText::lines(text, style, 2400), expected);
    }

    void aCutLineEndsInAnEllipsisAfterAWholeWord() {
        DesignTextPainter::Style style = DesignGuestText::messageStyle("Default", "White", 1);
        style.maxLines = 1;
        const QStringList lines =
            DesignGuestText::lines(QStringLiteral("one two three four five six seven"), style, 80);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().endsWith(DesignGuestText::ellipsis));
        const QString shown = lines.first().chopped(1);
        QVERIFY(!shown.isEmpty());
        QVERIFY(QStringLiteral("one two three four five six seven ").startsWith(shown + u' '));
        QVERIFY(DesignTextPainter::naturalWidth(lines.first(), style) <= 80.1);
    }

    void aLongNameShrinksOntoItsLine() {
        const QString name = QStringLiteral("Maximilian Alexander von Hohenberg-Castellano");
        const DesignTextPainter::Style style =
            DesignGuestText::nameStyle("Playfair Display", "White", exportUnit);
        const DesignTextPainter::Style shrunk =
            DesignGuestText::shrunkToWidth(name, style, exportBoxWidth);
        QVERIFY(shrunk.pixelSize < style.pixelSize);
        QVERIFY(DesignTextPainter::naturalWidth(name, shrunk) <= exportBoxWidth + 0.01);
        QCOMPARE(DesignGuestText::lines(name, shrunk, exportBoxWidth), QStringList{name});
        QCOMPARE(DesignGuestText::shrunkToWidth("Ada", style, exportBoxWidth).pixelSize,
                 style.pixelSize);
    }
};

QTEST_MAIN(TestDesignGuestText)
#include "test_design_guest_text.moc"
