/*
 * Pins down how an event document is checked, read and written. Most tests start from
 * baseDocument(), change a few keys, and pass it through read(), which validates before building
 * the EventModel. Validation is strict about the identity fields, the dates, the status and the
 * type of the design section, while the optional settings fall back to defaults. Writing is
 * compared byte for byte, so key order, indentation and number format are part of what is kept.
 */
#include "base/app_error.h"
#include "event/event_document.h"
#include "event/event_model.h"
#include "support/test_support.h"

#include <QTest>

using namespace glimmora;

namespace {

// The smallest valid starting point: all required fields, but neither a design nor an ai section,
// so that tests can add them or see their defaults.
Json baseDocument() {
    return Json::parse(R"({
        "eventId": "1772668800000000",
        "eventName": "Spring Gala",
        "clientName": "Acme",
        "eventDate": "2026-03-05T00:00:00.000",
        "eventFolderPath": "C:\\Events\\Spring Gala",
        "collectPhoneNumber": true,
        "status": "running",
        "createdAt": "2026-03-01T10:00:00.000",
        "updatedAt": "2026-03-02T11:30:15.250"
    })");
}

EventModel read(const Json& document) {
    // Validation comes first because fromJson is meant to receive an accepted document. A bad one
    // ends here with an AppError that carries the reason.
    validateEventJson(document);
    return EventModel::fromJson(document);
}

// A style whose prompt needs escaping when written.
Json fullAiSection() {
    // The style leaves out its own "enabled" key, which is written back as true in
    // expectedDocument().
    return Json::parse(R"({"enabled": true, "styles": [
        {"id": "s1", "name": "Anime", "prompt": "Say \"hi\"\n", "templateId": "anime",
         "gatewayStyleRef": "ref", "gatewayPromptHash": "h", "gatewayRevision": 3}]})");
}

// The exact bytes of a full document.
QByteArray expectedDocument() {
    // Keys stand in a fixed order with two spaces per level and no line break at the end. Design
    // paths that are not set are written as null rather than left out, and adjustments always
    // carry a decimal point.
    return "{\n"
           "  \"eventId\": \"1772668800000000\",\n"
           "  \"eventName\": \"Spring Gala\",\n"
           "  \"clientName\": \"Acme\",\n"
           "  \"eventDate\": \"2026-03-05T00:00:00.000\",\n"
           "  \"eventFolderPath\": \"C:\\\\Events\\\\Spring Gala\",\n"
           "  \"collectPhoneNumber\": true,\n"
           "  \"status\": \"running\",\n"
           "  \"createdAt\": \"2026-03-01T10:00:00.000\",\n"
           "  \"updatedAt\": \"2026-03-02T11:30:15.250\",\n"
           "  \"design\": {\n"
           "    \"selectedShape\": \"Heart\",\n"
           "    \"backgroundPath\": null,\n"
           "    \"logoPath\": null,\n"
           "    \"framePath\": \"gold.png\",\n"
           "    \"customShapePath\": null,\n"
           "    \"nameFontFamily\": \"Poppins\",\n"
           "    \"messageFontFamily\": \"Default\",\n"
           "    \"nameTextColor\": \"White\",\n"
           "    \"messageTextColor\": \"White\",\n"
           "    \"namePosition\": \"Below Photo\",\n"
           "    \"messagePosition\": \"Below Photo\",\n"
           "    \"nameYAdjustment\": 12.0,\n"
           "    \"messageYAdjustment\": -3.5\n"
           "  },\n"
           "  \"ai\": {\n"
           "    \"enabled\": true,\n"
           "    \"styles\": [\n"
           "      {\n"
           "        \"id\": \"s1\",\n"
           "        \"name\": \"Anime\",\n"
           "        \"prompt\": \"Say \\\"hi\\\"\\n\",\n"
           "        \"templateId\": \"anime\",\n"
           "        \"enabled\": true,\n"
           "        \"gatewayStyleRef\": \"ref\",\n"
           "        \"gatewayPromptHash\": \"h\",\n"
           "        \"gatewayRevision\": 3\n"
           "      }\n"
           "    ]\n"
           "  }\n"
           "}";
}

} // namespace

class TestEventModel : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all the tests. The documents hold local times without a zone, so the zone
    // is fixed to keep the results the same on any machine.
    void initTestCase() { test::setLocalTimeZone("GLM-1"); }

    void writesTheExactDocument() {
        Json document = baseDocument();
        // The integer 12 must come out as 12.0, since adjustments are held as doubles. The design
        // keys that are absent here appear in the output with their defaults.
        document["design"] = Json::parse(R"({"selectedShape": "Heart", "framePath": "gold.png",
            "nameFontFamily": "Poppins", "nameYAdjustment": 12, "messageYAdjustment": -3.5})");
        document["ai"] = fullAiSection();
        const QByteArray expected = expectedDocument();
        QCOMPARE(read(document).toJsonString(), expected);
    }

    void writesDefaultsForMissingSections() {
        const QByteArray text = read(baseDocument()).toJsonString();
        // Both sections are written even when the document that was read had neither of them.
        QVERIFY(text.contains("\"ai\": {\n    \"enabled\": false,\n    \"styles\": []\n  }"));
        QVERIFY(text.contains("\"nameYAdjustment\": 0.0"));
        QVERIFY(text.contains("\"selectedShape\": \"Circle\""));
        QVERIFY(!text.endsWith('\n'));
    }

    // The base document has three digits after the second. A time with six digits must keep them
    // all: rounding to milliseconds would lose the last 1 in ".000001". The Z must stay as well,
    // instead of the time being turned into a local one.
    void keepsForeignMicrosecondsAndZones() {
        Json document = baseDocument();
        document["createdAt"] = "2026-03-01T10:00:00.123456";
        document["updatedAt"] = "2026-03-02T11:30:15.000001Z";
        const QByteArray text = read(document).toJsonString();
        QVERIFY(text.contains("\"createdAt\": \"2026-03-01T10:00:00.123456\""));
        QVERIFY(text.contains("\"updatedAt\": \"2026-03-02T11:30:15.000001Z\""));
    }

    // Covers optional values that the exact-bytes test leaves null, as well as a disabled style
    // with no more than an id. Equality of the models shows that nothing is lost or changed
    // between writing and reading.
    void roundTripsARecord() {
        Json document = baseDocument();
        document["design"] = Json::parse(R"({"backgroundPath": "bg.png", "logoPath": "l.png",
            "customShapePath": "m.png", "messageFontFamily": "Caveat", "nameTextColor": "Gold"})");
        document["ai"] =
            Json::parse(R"({"enabled": false, "styles": [{"id": "a", "enabled": false}]})");
        const EventModel model = read(document);
        QCOMPARE(EventModel::fromJson(Json::parse(model.toJsonString().toStdString())), model);
    }

    // Wrong types in optional fields do not make the read fail; each field has its own fallback.
    // Flags take only real JSON booleans, numbers may also come as text, and font names are
    // trimmed but matched with exact case.
    void readsTolerantly() {
        Json document = baseDocument();
        document["collectPhoneNumber"] = "true";
        document["design"] = Json::parse(R"({"selectedShape": "", "nameYAdjustment": "12.5",
            "messageYAdjustment": " 3 ", "nameFontFamily": " Poppins ", "messageFontFamily": "poppins"})");
        // Six entries give four styles, because 7 and "text" are not objects and are skipped. The
        // indexes below count the styles that remain.
        document["ai"] = Json::parse(R"({"enabled": "true", "styles": [
            {"id": "only"}, 7, "text", {"id": "b", "enabled": "false", "gatewayRevision": "7"},
            {"id": "c", "enabled": null, "gatewayRevision": 7.9},
            {"id": "d", "enabled": false, "gatewayRevision": "seven"}]})");
        const EventModel model = read(document);
        // The text "true" is not a boolean, so the flag falls back to false.
        QCOMPARE(model.collectPhoneNumber(), false);
        // An empty shape is kept as empty; the default "Circle" is used only when the key is
        // missing.
        QCOMPARE(model.design().selectedShape(), QString());
        QCOMPARE(model.design().nameYAdjustment(), 12.5);
        QCOMPARE(model.design().messageYAdjustment(), 3.0);
        QCOMPARE(model.design().nameFontFamily(), QStringLiteral("Poppins"));
        QCOMPARE(model.design().messageFontFamily(), QStringLiteral("Default"));
        QCOMPARE(model.ai().enabled(), false);
        const auto& styles = model.ai().styles();
        QCOMPARE(styles.size(), 4);
        QCOMPARE(styles[0], EventAiStyle(EventAiStyle::Fields{.id = "only"}));
        QCOMPARE(styles[1].id(), QStringLiteral("b"));
        // A style is on unless it holds a real false. The text "false" and null both leave it
        // enabled, which is the opposite fallback to the one for the ai section itself.
        QCOMPARE(styles[1].enabled(), true);
        QCOMPARE(styles[1].gatewayRevision(), std::optional<qint64>(7));
        QCOMPARE(styles[2].enabled(), true);
        // The fraction is cut off, not rounded: 7.9 becomes 7. Text that is not a number, as in
        // the last style, gives no revision at all.
        QCOMPARE(styles[2].gatewayRevision(), std::optional<qint64>(7));
        QCOMPARE(styles[3].enabled(), false);
        QVERIFY(!styles[3].gatewayRevision().has_value());
    }

    // An empty column means that the section is left out, while the text "null" puts a JSON null
    // in its place. Both must give the default settings. An ai section of the wrong type is
    // ignored too, unlike a design section of the wrong type, which validation refuses.
    void readsStatusAndSections_data() {
        QTest::addColumn<QString>("design");
        QTest::addColumn<QString>("ai");
        QTest::newRow("missing") << QString() << QString();
        QTest::newRow("null") << "null"
                              << "null";
        QTest::newRow("ai not an object") << "null"
                                          << "[1,2]";
    }
    void readsStatusAndSections() {
        QFETCH(QString, design);
        QFETCH(QString, ai);
        Json document = baseDocument();
        if (!design.isEmpty()) {
            document["design"] = Json::parse(design.toStdString());
        }
        if (!ai.isEmpty()) {
            document["ai"] = Json::parse(ai.toStdString());
        }
        const EventModel model = read(document);
        QCOMPARE(model.design(), EventDesign());
        QCOMPARE(model.ai(), EventAiSettings());
    }

    // The text forms of NaN and infinity are turned into 0, so a value that is not finite cannot
    // reach the layout from a document. A JSON true is not counted as 1.
    void readDoubleFallsBackToZero_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<double>("expected");
        QTest::newRow("number") << "-2.25" << -2.25;
        QTest::newRow("text") << "\"12.5\"" << 12.5;
        QTest::newRow("padded text") << "\" 3 \"" << 3.0;
        QTest::newRow("not a number") << "\"abc\"" << 0.0;
        QTest::newRow("NaN text") << "\"NaN\"" << 0.0;
        QTest::newRow("Infinity text") << "\"Infinity\"" << 0.0;
        QTest::newRow("bool") << "true" << 0.0;
        QTest::newRow("null") << "null" << 0.0;
    }
    void readDoubleFallsBackToZero() {
        QFETCH(QString, json);
        QFETCH(double, expected);
        const Json value = Json::parse(json.toStdString());
        QCOMPARE(readDouble(&value), expected);
        // A null pointer stands for a missing key and gives 0 as well.
        QCOMPARE(readDouble(nullptr), 0.0);
    }

    // Each row patches the base document, where null means that the key is removed. Rows with two
    // faults fix the order of the checks: the name is checked before the date, and the id before
    // the status.
    void validationReportsTheFirstFailure_data() {
        QTest::addColumn<QString>("patch");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank name before dates") << R"({"eventName": "   ", "eventDate": "bad"})"
                                                 << "Missing or empty \"eventName\".";
        QTest::newRow("id and status missing") << R"({"eventId": null, "status": null})"
                                               << "Missing or empty \"eventId\".";
        // A number is accepted as an id, so the check moves on and stops at the bad date instead.
        QTest::newRow("number id is text") << R"({"eventId": 17, "eventDate": "x"})"
                                           << "Invalid \"eventDate\".";
        QTest::newRow("bad created") << R"({"createdAt": "2026-99-01"})"
                                     << "Invalid \"createdAt\".";
        QTest::newRow("bad updated") << R"({"updatedAt": "soon"})"
                                     << "Invalid \"updatedAt\".";
        // The status is trimmed before it is compared and quoted in the message, but its case must
        // match exactly, as the next row shows.
        QTest::newRow("unknown status") << R"({"status": " archived "})"
                                        << "Invalid event status \"archived\".";
        QTest::newRow("status case") << R"({"status": "Running"})"
                                     << "Invalid event status \"Running\".";
        QTest::newRow("design array") << R"({"design": []})"
                                      << "Invalid \"design\" section.";
        QTest::newRow("design text") << R"({"design": "x"})"
                                     << "Invalid \"design\" section.";
    }
    void validationReportsTheFirstFailure() {
        QFETCH(QString, patch);
        QFETCH(QString, message);
        Json document = baseDocument();
        const Json changes = Json::parse(patch.toStdString());
        for (const auto& [key, value] : changes.items()) {
            // Erasing the key tests a field that is absent, rather than one that is present and
            // holds null.
            if (value.is_null()) {
                document.erase(key);
            } else {
                document[key] = value;
            }
        }
        try {
            validateEventJson(document);
            QFAIL("validation passed");
        } catch (const AppError& e) {
            QCOMPARE(e.kind(), ErrorKind::Format);
            QCOMPARE(e.message(), message);
            // The kind of the error decides the prefix of its full text, and the message itself
            // stays without one.
            QCOMPARE(e.text(), QStringLiteral("FormatException: ") + message);
        }
    }

    // A document that is not an object fails before any field is looked at, and with a plain
    // exception instead of a format error.
    void validationRefusesNonObjects() {
        try {
            validateEventJson(Json::array());
            QFAIL("validation passed");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("Exception: Invalid event JSON format."));
        }
    }

    void styleCopies() {
        const EventAiStyle style(EventAiStyle::Fields{.id = "s",
                                                      .name = "A",
                                                      .prompt = "p",
                                                      .templateId = "t",
                                                      .gatewayStyleRef = "r",
                                                      .gatewayPromptHash = "h",
                                                      .gatewayRevision = 2});
        // The clearing flag wins over a revision given in the same call: 9 is dropped and all
        // three gateway values end up empty. The template id is not part of that group and stays.
        const EventAiStyle cleared =
            style.copyWith({.name = "B", .gatewayRevision = 9, .clearGatewayRegistration = true});
        QCOMPARE(cleared.name(), QStringLiteral("B"));
        QCOMPARE(cleared.templateId(), std::optional<QString>("t"));
        QVERIFY(!cleared.gatewayStyleRef() && !cleared.gatewayPromptHash() &&
                !cleared.gatewayRevision());
        // Without the flag, a given value replaces the old one and fields that are not given keep
        // theirs, so the revision goes from 2 to 3 and the reference remains "r".
        const EventAiStyle kept = style.copyWith({.enabled = false, .gatewayRevision = 3});
        QCOMPARE(kept.enabled(), false);
        QCOMPARE(kept.gatewayStyleRef(), std::optional<QString>("r"));
        QCOMPARE(kept.gatewayRevision(), std::optional<qint64>(3));
    }

    void modelCopyKeepsIdentity() {
        const EventModel model = read(baseDocument());
        const DateTime later = DateTime::nowLocal();
        const EventModel paused =
            model.copyWith({.status = EventStatus::Paused, .updatedAt = later});
        QCOMPARE(paused.status(), EventStatus::Paused);
        QCOMPARE(paused.updatedAt(), later);
        QCOMPARE(paused.eventId(), model.eventId());
        QCOMPARE(paused.createdAt(), model.createdAt());
        // copyWith does not set the time by itself. A caller that changes a record has to pass the
        // new updatedAt, as the copy above does.
        QCOMPARE(model.copyWith({}).updatedAt(), model.updatedAt());
    }

    void normalizesFonts() {
        // Each offered font must map to itself, otherwise a chosen font would change when the
        // document is read again. The count makes a change to the list show up here.
        for (const QString& font : designFontFamilies()) {
            QCOMPARE(normalizeDesignFontFamily(font), font);
        }
        QCOMPARE(designFontFamilies().size(), 11);
        QCOMPARE(normalizeDesignFontFamily(QStringLiteral("Comic Sans")),
                 QStringLiteral("Default"));
        // The cast picks the overload that takes a JSON value, where a null pointer means that the
        // key is missing.
        QCOMPARE(normalizeDesignFontFamily(static_cast<const Json*>(nullptr)),
                 QStringLiteral("Default"));
    }
};

QTEST_GUILESS_MAIN(TestEventModel)
#include "test_event_model.moc"
