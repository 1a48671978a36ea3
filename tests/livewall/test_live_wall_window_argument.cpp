/*
 * Checks the JSON text that tells a new process to be a live wall, in both directions. Reading is
 * fed hand-written JSON and must give nothing for text that is no live wall argument, and defaults
 * or normalised values for the rest. Writing is checked by parsing the text again for its keys,
 * and by a round trip through read that compares whole objects. A last group covers isForEvent,
 * which judges an argument by type and id and so accepts texts that read refuses.
 */
#include "base/json_values.h"
#include "livewall/live_wall_window_argument.h"

#include <QTest>

using namespace glimmora;

namespace {

// The value goes in as raw JSON, not as text to be quoted: 5 makes a number, while a 5 with its
// own quotes makes a JSON string. That is how the rows below choose the JSON type.
QString withYAdjustment(const QString& valueJson) {
    return QStringLiteral("{\"type\":\"live_wall\",\"eventId\":\"e1\",\"nameYAdjustment\":%1}")
        .arg(valueJson);
}

} // namespace

class TestLiveWallWindowArgument : public QObject {
    Q_OBJECT

private slots:
    void decidesTheKindOfWindow_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("liveWall");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "  " << false;
        QTest::newRow("object without type") << "{}" << false;
        // The bare word is the right type name but not a JSON document, so it must not be matched
        // as plain text.
        QTest::newRow("not json") << "live_wall" << false;
        // This one parses, but the top level is an array, so there is no type key to look up.
        QTest::newRow("array") << "[\"live_wall\"]" << false;
        QTest::newRow("other type") << "{\"type\":\"dashboard\"}" << false;
        QTest::newRow("type not text") << "{\"type\":1}" << false;
        // The type alone makes it a wall: no event id is given here and it still reads.
        QTest::newRow("live wall") << "{\"type\":\"live_wall\",\"eventFolderPath\":\"x\"}" << true;
    }
    void decidesTheKindOfWindow() {
        QFETCH(QString, argument);
        QFETCH(bool, liveWall);
        QCOMPARE(LiveWallWindowArgument::read(argument).has_value(), liveWall);
    }

    void absentValuesReadAsDefaults() {
        const auto argument =
            LiveWallWindowArgument::read(QStringLiteral("{\"type\":\"live_wall\"}"));
        QVERIFY(argument);
        QCOMPARE(argument->eventId, QString());
        QCOMPARE(argument->eventFolderPath, QString());
        QCOMPARE(argument->design.selectedShape, QStringLiteral("square"));
        // Paths that were not given stay unset rather than becoming empty text, unlike the event
        // id and folder above, which default to an empty string.
        QCOMPARE(argument->design.backgroundPath, std::nullopt);
        QCOMPARE(argument->design.framePath, std::nullopt);
        QCOMPARE(argument->design.nameFontFamily, QStringLiteral("Default"));
        QCOMPARE(argument->design.messageFontFamily, QStringLiteral("Default"));
        QCOMPARE(argument->design.nameTextColor, QStringLiteral("White"));
        QCOMPARE(argument->design.messageTextColor, QStringLiteral("White"));
        QCOMPARE(argument->design.namePosition, QStringLiteral("Below Photo"));
        QCOMPARE(argument->design.messagePosition, QStringLiteral("Below Photo"));
        QCOMPARE(argument->design.nameYAdjustment, 0.0);
        QCOMPARE(argument->design.messageYAdjustment, 0.0);
    }

    void valuesAreTurnedToTextAndFontsNormalised() {
        // Each key carries a value of a type or form that needs handling: a number for an id and a
        // path, a null shape, a font with blanks around it, an unlisted font and a boolean colour.
        const auto argument = LiveWallWindowArgument::read(QStringLiteral(
            "{\"type\":\"live_wall\",\"eventId\":42,\"selectedShape\":null,\"framePath\":7,"
            "\"nameFontFamily\":\" Caveat \",\"messageFontFamily\":\"Comic Sans\","
            "\"nameTextColor\":true,\"messageYAdjustment\":-2.5}"));
        QVERIFY(argument);
        QCOMPARE(argument->eventId, QStringLiteral("42"));
        // An explicit null counts as absent, so the shape falls back to its default instead of
        // turning into the text "null".
        QCOMPARE(argument->design.selectedShape, QStringLiteral("square"));
        QCOMPARE(argument->design.framePath, QStringLiteral("7"));
        // Font names are trimmed before they are matched: " Caveat " is kept as "Caveat", while
        // "Comic Sans" is not among the accepted fonts and becomes "Default".
        QCOMPARE(argument->design.nameFontFamily, QStringLiteral("Caveat"));
        QCOMPARE(argument->design.messageFontFamily, QStringLiteral("Default"));
        QCOMPARE(argument->design.nameTextColor, QStringLiteral("true"));
        QCOMPARE(argument->design.messageYAdjustment, -2.5);
    }

    void yAdjustmentMustBeANumberOrNull_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("adjustment");
        QTest::newRow("null") << "null" << true << 0.0;
        QTest::newRow("integer") << "5" << true << 5.0;
        QTest::newRow("real") << "-0.75" << true << -0.75;
        // Unlike the text values, an adjustment is not converted: a quoted 5 makes the whole
        // argument unreadable, not just this one value. The 0.0 in the refused rows is a filler
        // that is not compared.
        QTest::newRow("text") << "\"5\"" << false << 0.0;
        QTest::newRow("true") << "true" << false << 0.0;
        QTest::newRow("object") << "{}" << false << 0.0;
    }
    void yAdjustmentMustBeANumberOrNull() {
        QFETCH(QString, value);
        QFETCH(bool, reads);
        QFETCH(double, adjustment);
        const auto argument = LiveWallWindowArgument::read(withYAdjustment(value));
        QCOMPARE(argument.has_value(), reads);
        // Refused rows have no object to look into, so the adjustment is compared just for those
        // that read.
        if (argument) {
            QCOMPARE(argument->design.nameYAdjustment, adjustment);
        }
    }

    void writesSeventeenKeysInOrder() {
        const QString text = LiveWallWindowArgument{}.toText();
        const Json object = parseJson(text.toUtf8());
        QStringList keys;
        // The keys are collected in the order the parsed object yields them and compared as a
        // list, so a moved key fails the test as much as a missing one.
        for (auto it = object.begin(); it != object.end(); ++it) {
            keys << QString::fromStdString(it.key());
        }
        QCOMPARE(keys, (QStringList{"type", "eventId", "eventName", "eventFolderPath",
                                    "selectedShape", "backgroundPath", "logoPath", "framePath",
                                    "customShapePath", "nameFontFamily", "messageFontFamily",
                                    "nameTextColor", "messageTextColor", "namePosition",
                                    "messagePosition", "nameYAdjustment", "messageYAdjustment"}));
        QCOMPARE(QString::fromStdString(object["type"].get<std::string>()),
                 QStringLiteral("live_wall"));
        // An unset path is written as null and its key stays, which is why a default argument
        // still has all seventeen keys.
        QVERIFY(object["framePath"].is_null());
    }

    void roundTripsAwkwardPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("spaces") << "C:\\Users\\Event Team\\My Gala 2026";
        QTest::newRow("quotes") << "D:\\Events\\The \"Big\" Night";
        QTest::newRow("backslashes") << "\\\\server\\share\\\\double\\";
        QTest::newRow("non-ASCII") << QStringLiteral("E:\\Fêtes\\Ünïcødé 🎉\\婚礼");
    }
    void roundTripsAwkwardPaths() {
        QFETCH(QString, path);
        LiveWallWindowArgument written;
        written.eventId = QStringLiteral("evt_1");
        written.eventName = QStringLiteral("Gala");
        written.eventFolderPath = path;
        // The same awkward path also goes through two of the design's paths, so more than the
        // event folder is tested with it.
        written.design.framePath = path + QStringLiteral("\\frame.png");
        written.design.customShapePath = path + QStringLiteral("\\mask.png");
        written.design.selectedShape = QStringLiteral("Heart");
        written.design.nameFontFamily = QStringLiteral("Poppins");
        written.design.nameTextColor = QStringLiteral("Cyan");
        written.design.nameYAdjustment = 2.5;
        written.design.messageYAdjustment = -30;
        const auto read = LiveWallWindowArgument::read(written.toText());
        QVERIFY(read);
        LiveWallWindowArgument expected = written;
        expected.eventName.clear(); // written for people, never read back
        // Whole objects are compared, so a field lost on either side of the trip shows even though
        // it is not named here.
        QCOMPARE(*read, expected);
    }

    void namesItsEvent_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same event") << "{\"type\":\"live_wall\",\"eventId\":\"e1\"}" << true;
        QTest::newRow("other event") << "{\"type\":\"live_wall\",\"eventId\":\"e2\"}" << false;
        QTest::newRow("not a wall") << "{\"type\":\"x\",\"eventId\":\"e1\"}" << false;
        // The text breaks off after the colon; a parse failure has to come out as false, not as an
        // exception.
        QTest::newRow("broken") << "{\"type\":" << false;
        // The event test reads only the type and id.
        QTest::newRow("bad adjustment") << withYAdjustment("\"5\"") << true;
    }
    void namesItsEvent() {
        QFETCH(QString, argument);
        QFETCH(bool, matches);
        // The wanted id is e1 in each row; the argument is what varies.
        QCOMPARE(LiveWallWindowArgument::isForEvent(argument, QStringLiteral("e1")), matches);
    }
};

QTEST_GUILESS_MAIN(TestLiveWallWindowArgument)
#include "test_live_wall_window_argument.moc"
