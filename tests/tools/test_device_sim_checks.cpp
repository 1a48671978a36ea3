/*
 * Tests the parts of the device simulator that need no server: the checks on a server's answers,
 * the ledger of sends, the command line, the upload plan and the generated photos. Most tests are
 * tables, where a _data slot lists the rows and the slot of the same name runs once for each. In
 * these tables an empty problem or error text means the input must be accepted; other text must
 * appear in the message found. The answers are built by the small helpers at the top, often by
 * changing one detail of a valid one.
 */
#include "ai/ai_digests.h"
#include "answer_checker.h"
#include "jpeg_photo_generator.h"
#include "sim_options.h"
#include "submission_ledger.h"
#include "upload_planner.h"

#include <QImage>
#include <QSet>
#include <QTest>

using namespace glimmora;

using Outcome = AnswerChecker::UploadOutcome;

// Qt Test stores table values by their meta type, so types used as columns are declared here,
// outside any namespace as the macro requires.
Q_DECLARE_METATYPE(glimmora::HttpAnswer)
Q_DECLARE_METATYPE(glimmora::AnswerChecker::UploadExpectation)
Q_DECLARE_METATYPE(glimmora::AnswerChecker::UploadOutcome)

namespace {

// The same id is written out in `lanLink`, `activeJoin` and the socket messages; change them
// together.
const QString eventId = QStringLiteral("1797314653807089");
const QString submission = QStringLiteral("sub-1");
const QString lanLink = QStringLiteral(
    "http://192.168.1.20:8080/join?eventId=1797314653807089&generation=3&token=T0k-en_&v=1");

// An answer with the headers the checker accepts for JSON. Rows about wrong headers build
// HttpAnswer themselves.
HttpAnswer json(int status, const QByteArray& body) {
    return {status, "application/json", "no-store", body};
}

HttpAnswer text(int status, const QByteArray& body) {
    return {status, "text/plain", "no-store", body};
}

// A valid join answer, from which the faulty ones are made by text replacement. The order of its
// keys matters, because the checker refuses the same keys in another order.
const QByteArray activeJoin =
    R"({"status":"active","reason":"ACTIVE","eventId":"1797314653807089","eventName":"Gala",)"
    R"("clientName":"Acme","collectPhoneNumber":true,"ai":{"enabled":true,"styles":[)"
    R"({"id":"s1","name":"Comic"},{"id":"s2","name":"Oil"}]},"deviceId":"AbCdEfGh_-123456",)"
    R"("message":"Event validated. Opening device connection."})";

// Takes the body by value, so the shared constants stay as they are. When `from` does not occur,
// the body comes back unchanged; a row that expects a fault then fails, because it was given a
// valid answer.
QByteArray replaced(QByteArray body, const QByteArray& from, const QByteArray& to) {
    return body.replace(from, to);
}

// What is known about a photo sent without an AI style. The flags build on each other: plain(true,
// true) is a repeat after a stored send, plain(false, true) a repeat after one that was not
// stored, and plain(false, true, true) a repeat sent while another was under way.
AnswerChecker::UploadExpectation plain(bool storedBeforeSend = false, bool earlierSend = false,
                                       bool overlapped = false) {
    AnswerChecker::UploadExpectation expected;
    expected.eventId = eventId;
    expected.submissionId = submission;
    expected.storedBeforeSend = storedBeforeSend;
    expected.earlierSend = earlierSend;
    expected.overlapped = overlapped;
    return expected;
}

// A first send that asks for style "s1"; `published` says whether the event offered that style.
AnswerChecker::UploadExpectation ai(bool published) {
    AnswerChecker::UploadExpectation expected = plain();
    expected.styleId = QStringLiteral("s1");
    expected.stylePublished = published;
    return expected;
}

// The flag and the message belong together: with `csvSynced` false the message must say that the
// sync is pending.
QByteArray stored(bool csvSynced) {
    return csvSynced ? R"({"status":"success","message":"Photo uploaded successfully",)"
                       R"("fileName":"photo_sub-1.jpg","csvSynced":true,"replayed":false})"
                     : R"({"status":"success","message":"Photo uploaded successfully. Guest )"
                       R"(data sync is pending.","fileName":"photo_sub-1.jpg","csvSynced":false,)"
                       R"("replayed":false})";
}

const QByteArray replay = R"({"status":"success","message":"Photo already uploaded successfully",)"
                          R"("fileName":"photo_sub-1.jpg","csvSynced":true,"replayed":true})";

// Computed from the event and the submission by the program's own function, so the rows follow
// when its scheme changes.
QByteArray generationId() {
    return stableAiGenerationId(eventId, submission).toUtf8();
}

// Puts a program name first, as in a real argument list. The line is split at spaces, so a value
// containing a space cannot be passed this way.
QStringList arguments(const QString& line) {
    return QStringList{QStringLiteral("glimmora-device-sim")} +
           line.split(u' ', Qt::SkipEmptyParts);
}

} // namespace

// The slots share no fields, so each can run alone and in any order.
class TestDeviceSimChecks : public QObject {
    Q_OBJECT

private slots:
    // A join answer has three possible results: admitted, refused for a known reason, or faulty.
    // `refusal` is filled only for the second and `problem` only for the third.
    void joinAnswers_data() {
        QTest::addColumn<HttpAnswer>("answer");
        QTest::addColumn<QString>("linkEventId");
        QTest::addColumn<bool>("admitted");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("problem");

        QTest::newRow("active") << json(200, activeJoin) << eventId << true << ""
                                << "";
        // An empty `linkEventId` turns off the comparison of events, since such a link names none.
        QTest::newRow("link with only a token takes any event")
            << json(200, activeJoin) << "" << true << ""
            << "";
        QTest::newRow("event of another link") << json(200, activeJoin) << "42" << false << ""
                                               << "is not the link's";
        // The message lists the keys in the order found, which is why the expected text has
        // clientName before eventName.
        QTest::newRow("keys out of order")
            << json(200, replaced(activeJoin, R"("eventName":"Gala","clientName":"Acme")",
                                  R"("clientName":"Acme","eventName":"Gala")"))
            << eventId << false << ""
            << "keys [status, reason, eventId, clientName, eventName";
        QTest::newRow("extra key") << json(200, replaced(activeJoin, R"("status":"active",)",
                                                         R"("status":"active","extra":1,)"))
                                   << eventId << false << ""
                                   << "keys";
        // Only the list is emptied, so "enabled" contradicts it; the 0 in the message is the
        // number of styles.
        QTest::newRow("AI enabled without styles")
            << json(200, replaced(activeJoin,
                                  R"([{"id":"s1","name":"Comic"},{"id":"s2","name":"Oil"}])", "[]"))
            << eventId << false << ""
            << "ai.enabled does not match 0";
        QTest::newRow("style without name")
            << json(200, replaced(activeJoin, R"(,"name":"Oil")", "")) << eventId << false << ""
            << "ai style: keys [id]";
        // One character is cut off, which leaves 15 of the 16 a device id must have.
        QTest::newRow("short device id")
            << json(200, replaced(activeJoin, "AbCdEfGh_-123456", "AbCdEfGh_-12345")) << eventId
            << false << ""
            << "not 16 URL-safe";
        // The text replaced reaches into the "ai" key so that only the phone flag matches;
        // "enabled" is followed by "styles" and stays true.
        QTest::newRow("phone flag as text")
            << json(200, replaced(activeJoin, "true,\"ai\"", "\"yes\",\"ai\"")) << eventId << false
            << ""
            << "collectPhoneNumber is no boolean";
        QTest::newRow("plain-text content type")
            << HttpAnswer{200, "text/plain", "no-store", activeJoin} << eventId << false << ""
            << "Content-Type";
        QTest::newRow("cacheable")
            << HttpAnswer{200, "application/json", "", activeJoin} << eventId << false << ""
            << "Cache-Control";
        // A well-formed refusal is no fault: the device is not admitted, the reason is passed on
        // and `problem` stays empty.
        QTest::newRow("invalid token")
            << json(403, R"({"status":"denied","reason":"INVALID_TOKEN",)"
                         R"("message":"Invalid or expired event QR code"})")
            << eventId << false << "INVALID_TOKEN"
            << "";
        QTest::newRow("paused") << json(403, R"({"status":"inactive","reason":"EVENT_PAUSED",)"
                                             R"("message":"The event session is not active."})")
                                << eventId << false << "EVENT_PAUSED"
                                << "";
        // Status and reason must fit each other. EVENT_PAUSED goes with "inactive" and
        // INVALID_TOKEN with "denied", so this mixture is a fault and yields no refusal reason.
        QTest::newRow("paused but denied")
            << json(403, R"({"status":"denied","reason":"EVENT_PAUSED",)"
                         R"("message":"The event session is not active."})")
            << eventId << false << ""
            << "status is \"denied\", expected \"inactive\"";
        QTest::newRow("unknown reason")
            << json(403, R"({"status":"inactive","reason":"GONE",)"
                         R"("message":"The event session is not active."})")
            << eventId << false << ""
            << "unknown reason";
        QTest::newRow("not found") << text(404, "Endpoint not found") << eventId << false << ""
                                   << "join answered 404 Endpoint not found";
        // Cut off in the middle, so it cannot be parsed although status and headers are right.
        QTest::newRow("not JSON") << json(200, "{\"status\":") << eventId << false << ""
                                  << "no JSON object";
    }

    void joinAnswers() {
        QFETCH(HttpAnswer, answer);
        QFETCH(QString, linkEventId);
        QFETCH(bool, admitted);
        QFETCH(QString, refusal);
        QFETCH(QString, problem);

        const AnswerChecker::JoinVerdict verdict = AnswerChecker::checkJoin(answer, linkEventId);
        QCOMPARE(verdict.admitted, admitted);
        QCOMPARE(verdict.refusalReason, refusal);
        if (problem.isEmpty()) {
            QCOMPARE(verdict.problem, QString());
        } else {
            // Only a part of the message is compared, so its wording may grow; the whole message
            // is printed when the part is missing.
            QVERIFY2(verdict.problem.contains(problem), qPrintable(verdict.problem));
        }
        // The values are those of `activeJoin`, so a new admitted row must keep them.
        if (admitted) {
            QCOMPARE(verdict.deviceId, QStringLiteral("AbCdEfGh_-123456"));
            QCOMPARE(verdict.eventId, eventId);
            QVERIFY(verdict.collectPhoneNumber);
            QCOMPARE(verdict.styleIds, QStringList({"s1", "s2"}));
        }
    }

    // The same answer can be right or wrong depending on what was sent before, so each row pairs
    // an answer with an expectation.
    void uploadAnswers_data() {
        QTest::addColumn<HttpAnswer>("answer");
        QTest::addColumn<AnswerChecker::UploadExpectation>("expected");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("problem");

        QTest::newRow("first send stored")
            << json(200, stored(true)) << plain() << Outcome::StoredNow << "";
        QTest::newRow("stored with guest data sync pending")
            << json(200, stored(false)) << plain() << Outcome::StoredNow << "";
        // Changes the flag but not the message. The expected text is the part of the pending
        // message that is then missing.
        QTest::newRow("sync pending under the synced message")
            << json(200, replaced(stored(true), "\"csvSynced\":true", "\"csvSynced\":false"))
            << plain() << Outcome::Broken << "Guest data sync is pending.";
        // The name must contain the submission id as it is: "sub-1" gives "photo_sub-1.jpg", and
        // an underscore for the hyphen is a fault.
        QTest::newRow("another file name")
            << json(200, replaced(stored(true), "photo_sub-1.jpg", "photo_sub_1.jpg")) << plain()
            << Outcome::Broken << "fileName";
        QTest::newRow("replayed before csvSynced")
            << json(200, R"({"status":"success","message":"Photo uploaded successfully",)"
                         R"("fileName":"photo_sub-1.jpg","replayed":false,"csvSynced":true})")
            << plain() << Outcome::Broken << "keys";
        // Nothing was sent before, so there is nothing the server could be repeating.
        QTest::newRow("first send answered as a replay")
            << json(200, replay) << plain() << Outcome::Broken << "first send";
        QTest::newRow("repeat after stored is a replay")
            << json(200, replay) << plain(true, true) << Outcome::Replayed << "";
        // The earlier send was already confirmed as stored, so a second store would mean a
        // duplicate photo.
        QTest::newRow("repeat after stored stored again")
            << json(200, stored(true)) << plain(true, true) << Outcome::Broken << "stored again";
        // After a failed send the simulator cannot know whether the photo was kept, so this row
        // and the next accept both answers.
        QTest::newRow("repeat after a failed send may store")
            << json(200, stored(true)) << plain(false, true) << Outcome::StoredNow << "";
        QTest::newRow("repeat after a failed send may replay")
            << json(200, replay) << plain(false, true) << Outcome::Replayed << "";
        // The 409 is accepted only because `overlapped` is true; the next row has the same answer
        // without an overlap and is a fault.
        QTest::newRow("concurrent duplicate still processing")
            << text(409, "This photo submission is still processing") << plain(false, true, true)
            << Outcome::StillProcessing << "";
        QTest::newRow("still processing without a duplicate in flight")
            << text(409, "This photo submission is still processing") << plain(true, true)
            << Outcome::Broken << "without a duplicate";
        QTest::newRow("event not active")
            << text(403, "This event is not active") << plain() << Outcome::Broken
            << "upload answered 403 This event is not active";
        QTest::newRow("device not connected")
            << json(403, R"({"status":"denied","message":"Device connection is not active"})")
            << plain() << Outcome::Broken << "upload answered 403";
        QTest::newRow("disk error") << text(500, "Upload failed: disk full") << plain()
                                    << Outcome::Broken << "500 Upload failed: disk full";

        // Used twice, for a style that was not offered and for one that was, to show that the
        // verdict depends on the expectation and not on the body.
        const QByteArray unknownStyle = R"({"status":"error","code":"UNKNOWN_AI_STYLE",)"
                                        R"("message":"The selected AI style is not available."})";
        QTest::newRow("unpublished style refused")
            << json(400, unknownStyle) << ai(false) << Outcome::AiRefused << "";
        QTest::newRow("published style refused as unknown")
            << json(400, unknownStyle) << ai(true) << Outcome::Broken << "was published";
        // The status 400 alone is not enough; the answer must also carry the code for an unknown
        // style.
        QTest::newRow("unpublished style answered otherwise")
            << text(400, "Photo, name, message, and submissionId are required") << ai(false)
            << Outcome::Broken << "expected 400 UNKNOWN_AI_STYLE";
        // A refusal the server may properly give counts as AiRefused with no problem, even for a
        // published style.
        QTest::newRow("no gateway on this PC")
            << json(503, R"({"status":"error","code":"AI_GATEWAY_UNAVAILABLE",)"
                         R"("message":"AI generation is not configured on this PC."})")
            << ai(true) << Outcome::AiRefused << "";
        // Known from the form's style field, before the style is looked up.
        QTest::newRow("every generation taken")
            << text(503, "Server busy") << ai(true) << Outcome::AiRefused << "";
        // An exception to the rule that an unpublished style must be answered with
        // UNKNOWN_AI_STYLE.
        QTest::newRow("every generation taken, unpublished style")
            << text(503, "Server busy") << ai(false) << Outcome::AiRefused << "";
        QTest::newRow("no credential")
            << json(409, R"({"status":"error","code":"AI_GATEWAY_CREDENTIAL_UNAVAILABLE",)"
                         R"("message":"Enter the AI key again on this PC."})")
            << ai(true) << Outcome::AiRefused << "";
        QTest::newRow("generated")
            << json(200, R"({"status":"ai_generation_complete","generationId":")" + generationId() +
                             R"(","imageBase64":"iVBORw0KGgo=","resultAvailable":true,)"
                             R"("message":"AI generation completed on Windows."})")
            << ai(true) << Outcome::AiComplete << "";
        // Differs from the row before only in the id, which must be the one derived from event and
        // submission.
        QTest::newRow("generated under another generation id")
            << json(200, R"({"status":"ai_generation_complete","generationId":"abc",)"
                         R"("imageBase64":"iVBORw0KGgo=","resultAvailable":true,)"
                         R"("message":"AI generation completed on Windows."})")
            << ai(true) << Outcome::Broken << "generationId";
        // Holds the optional keys "code" and "generationStatus"; the next row leaves both out and
        // is accepted as well.
        QTest::newRow("gateway failure with every key")
            << json(409, R"({"status":"error","code":"DUPLICATE","failureKind":"duplicate",)"
                         R"("message":"Already running","generationId":")" +
                             generationId() + R"(","generationStatus":"processing"})")
            << ai(true) << Outcome::AiRefused << "";
        QTest::newRow("gateway failure without optional keys")
            << json(502, R"({"status":"error","failureKind":"network","message":"Unreachable",)"
                         R"("generationId":")" +
                             generationId() + R"("})")
            << ai(true) << Outcome::AiRefused << "";
        // An optional key still has its fixed place: "generationStatus" must come after
        // "generationId".
        QTest::newRow("gateway failure keys out of order")
            << json(502, R"({"status":"error","failureKind":"provider","message":"Failed",)"
                         R"("generationStatus":"failed","generationId":")" +
                             generationId() + R"("})")
            << ai(true) << Outcome::Broken << "keys";
        // The keys are in the right order here, so only the kind itself can be the fault.
        QTest::newRow("gateway failure of an unknown kind")
            << json(502, R"({"status":"error","failureKind":"weather","message":"Rain",)"
                         R"("generationId":")" +
                             generationId() + R"("})")
            << ai(true) << Outcome::Broken << "unknown failureKind";
    }

    void uploadAnswers() {
        QFETCH(HttpAnswer, answer);
        QFETCH(AnswerChecker::UploadExpectation, expected);
        QFETCH(Outcome, outcome);
        QFETCH(QString, problem);

        const AnswerChecker::UploadVerdict verdict = AnswerChecker::checkUpload(answer, expected);
        // The problem is compared before the outcome so that a failing row prints the checker's
        // reason and not just two unequal outcomes.
        if (problem.isEmpty()) {
            QCOMPARE(verdict.problem, QString());
        } else {
            QVERIFY2(verdict.problem.contains(problem), qPrintable(verdict.problem));
        }
        QCOMPARE(verdict.outcome, outcome);
    }

    // Both answers count as StoredNow, so a pending sync shows only in `csvSynced`, not in the
    // outcome.
    void pendingSyncIsReported() {
        QVERIFY(!AnswerChecker::checkUpload(json(200, stored(false)), plain()).csvSynced);
        QVERIFY(AnswerChecker::checkUpload(json(200, stored(true)), plain()).csvSynced);
    }

    // The first message on a device socket must be "connected", with the expected device and event
    // and its keys in order.
    void socketMessages_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("problem");

        QTest::newRow("connected")
            << R"({"type":"connected","deviceId":"dev","eventId":"1797314653807089"})"
            << "";
        QTest::newRow("another device")
            << R"({"type":"connected","deviceId":"other","eventId":"1797314653807089"})"
            << "deviceId";
        QTest::newRow("keys out of order")
            << R"({"type":"connected","eventId":"1797314653807089","deviceId":"dev"})"
            << "keys";
        // A message that may come later in a run is a fault when it comes first.
        QTest::newRow("event state first")
            << R"({"type":"event_state","status":"paused","eventId":"1797314653807089"})"
            << "type is \"event_state\"";
        QTest::newRow("not JSON") << "hello"
                                  << "no JSON object";
    }

    void socketMessages() {
        QFETCH(QString, message);
        QFETCH(QString, problem);

        const QString found =
            AnswerChecker::checkConnected(message, QStringLiteral("dev"), eventId);
        if (problem.isEmpty()) {
            QCOMPARE(found, QString());
        } else {
            QVERIFY2(found.contains(problem), qPrintable(found));
        }
    }

    // describeLaterMessage() returns text for a message that disturbs the run. A change of session
    // is named by its status, while something that is no known message is reported as unexpected.
    void laterSocketMessageNamesTheSessionChange() {
        QCOMPARE(AnswerChecker::describeLaterMessage(
                     R"({"type":"event_state","status":"session_refreshed","eventId":"1"})"),
                 QStringLiteral("device socket: event_state \"session_refreshed\" during the run"));
        QVERIFY(AnswerChecker::describeLaterMessage(QStringLiteral("ping"))
                    .startsWith(QStringLiteral("device socket: unexpected message")));
    }

    // News about a photo is expected during a run and gives an empty description, but only when it
    // is well formed: a known status, a submission id that is not empty and no additional key.
    void laterPhotoNewsKeepsTheRun_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("kept");
        QTest::newRow("keepsake ready")
            << R"({"type":"keepsake_ready","submissionId":"s1"})" << true;
        QTest::newRow("status")
            << R"({"type":"photo_status","submissionId":"s1","status":"not_shown"})" << true;
        QTest::newRow("unknown status")
            << R"({"type":"photo_status","submissionId":"s1","status":"lost"})" << false;
        QTest::newRow("no submission") << R"({"type":"keepsake_ready","submissionId":""})" << false;
        QTest::newRow("extra key")
            << R"({"type":"keepsake_ready","submissionId":"s1","url":"/x"})" << false;
    }
    void laterPhotoNewsKeepsTheRun() {
        QFETCH(QString, message);
        QFETCH(bool, kept);
        QCOMPARE(AnswerChecker::describeLaterMessage(message).isEmpty(), kept);
    }

    // Shows the order of calls: begin() gives a number for the send, describe() fills in what to
    // expect of its answer, and finish() records the outcome and returns a problem, or an empty
    // text.
    void ledgerExpectsAReplayAfterAStoredAnswer() {
        SubmissionLedger ledger;
        AnswerChecker::UploadExpectation expected;
        const int first = ledger.begin(submission);
        ledger.describe(first, expected);
        QVERIFY(!expected.earlierSend);
        QVERIFY(!expected.storedBeforeSend);
        QCOMPARE(ledger.finish(first, Outcome::StoredNow), QString());

        const int repeat = ledger.begin(submission);
        ledger.describe(repeat, expected);
        QVERIFY(expected.earlierSend);
        QVERIFY(expected.storedBeforeSend);
        // The first send was finished before this one began, so the two do not overlap.
        QVERIFY(!expected.overlapped);
        QCOMPARE(ledger.finish(repeat, Outcome::Replayed), QString());

        const int other = ledger.begin(QStringLiteral("sub-2"));
        // `expected` still holds the values of the repeat, so this also shows that describe()
        // resets a flag and does not only set it.
        ledger.describe(other, expected);
        QCOMPARE(expected.submissionId, QStringLiteral("sub-2"));
        QVERIFY(!expected.earlierSend);
    }

    void ledgerMarksBothSidesOfAnOverlapAndRefusesASecondStore() {
        SubmissionLedger ledger;
        const int first = ledger.begin(submission);
        const int second = ledger.begin(submission);
        AnswerChecker::UploadExpectation expected;
        // Described only after both sends have begun; the overlap therefore shows on the first
        // send too, although no send came before it.
        ledger.describe(first, expected);
        QVERIFY(expected.overlapped);
        QVERIFY(!expected.earlierSend);
        ledger.describe(second, expected);
        QVERIFY(expected.overlapped);
        QVERIFY(expected.earlierSend);
        // Neither send has finished, so nothing is known to be stored yet.
        QVERIFY(!expected.storedBeforeSend);

        // The answers come back in the opposite order. The first store to be reported is accepted
        // whichever send it belongs to, and the other one is the fault.
        QCOMPARE(ledger.finish(second, Outcome::StoredNow), QString());
        QVERIFY(ledger.finish(first, Outcome::StoredNow).contains(QStringLiteral("stored twice")));
    }

    void ledgerKeepsAFailedSendOpen() {
        SubmissionLedger ledger;
        // Begins and fails a send in one step. The retry then gets the same flags as plain(false,
        // true), which allows both a store and a replay.
        ledger.finish(ledger.begin(submission), Outcome::Broken);
        AnswerChecker::UploadExpectation expected;
        const int retry = ledger.begin(submission);
        ledger.describe(retry, expected);
        QVERIFY(expected.earlierSend);
        QVERIFY(!expected.storedBeforeSend);
        QVERIFY(!expected.overlapped);
    }

    // Each faulty line breaks one rule and is otherwise complete, so the error found can only come
    // from that rule.
    void options_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");

        const QString link = QStringLiteral("--link ") + lanLink;
        // No uploads at all is a valid run, in which the devices only join; leaving the option out
        // is an error.
        QTest::newRow("smallest run") << link + " --devices 1 --uploads 0"
                                      << "";
        // Several values sit at their upper limit: 1000 devices times 1000 uploads is exactly the
        // 1,000,000 allowed in all, and the size is 15 times 1024 times 1024 bytes.
        QTest::newRow("every option")
            << link + " --host 127.0.0.1 --devices 1000 --uploads 1000 --size 15728640 --rate 2.5"
                      " --repeat 1 --phone --style s1 --timeout-ms 60000 --json"
            << "";
        QTest::newRow("photo folder") << link + " --devices 2 --uploads 1 --photos /tmp"
                                      << "";
        QTest::newRow("no link") << "--devices 1 --uploads 1"
                                 << "--link is required";
        QTest::newRow("no uploads") << link + " --devices 1"
                                    << "--uploads is required";
        QTest::newRow("no devices") << link + " --devices 0 --uploads 1"
                                    << "--devices must";
        QTest::newRow("too many devices") << link + " --devices 1001 --uploads 1"
                                          << "--devices must";
        // 1000 times 1001 is 1,001,000, just over the limit for the whole run.
        QTest::newRow("too many uploads in all") << link + " --devices 1000 --uploads 1001"
                                                 << "must not exceed 1000000";
        QTest::newRow("negative uploads") << link + " --devices 1 --uploads -1"
                                          << "--uploads must";
        // Either option would be accepted alone; only the pair is refused.
        QTest::newRow("size and photos")
            << link + " --devices 1 --uploads 1 --size 5000 --photos /tmp"
            << "exclude";
        QTest::newRow("photo too small") << link + " --devices 1 --uploads 1 --size 1023"
                                         << "--size must";
        // One byte more than the size accepted in the row with every option.
        QTest::newRow("photo above the server's limit")
            << link + " --devices 1 --uploads 1 --size 15728641"
            << "--size must";
        QTest::newRow("fraction above one") << link + " --devices 1 --uploads 1 --repeat 1.5"
                                            << "--repeat must";
        QTest::newRow("negative rate") << link + " --devices 1 --uploads 1 --rate -1"
                                       << "--rate must";
        // QString can read "nan" as a number, and comparisons with it are false, so a plain test
        // for a rate below 0 would let it through.
        QTest::newRow("rate not a number") << link + " --devices 1 --uploads 1 --rate nan"
                                           << "--rate must";
        QTest::newRow("no time") << link + " --devices 1 --uploads 1 --timeout-ms 0"
                                 << "--timeout-ms must";
        QTest::newRow("secure link")
            << "--link https://192.168.1.20:8080/join?token=T --devices 1 --uploads 1"
            << "join link";
        // The address and token would do, but the path must be that of a join link.
        QTest::newRow("not the join path")
            << "--link http://192.168.1.20:8080/health?token=T --devices 1 --uploads 1"
            << "join link";
        QTest::newRow("link without token")
            << "--link http://192.168.1.20:8080/join?eventId=1&generation=1&v=1 --devices 1 "
               "--uploads 1"
            << "no token";
        QTest::newRow("unknown option") << link + " --devices 1 --uploads 1 --turbo"
                                        << "Unknown option";
        QTest::newRow("stray argument") << link + " --devices 1 --uploads 1 extra"
                                        << "Unexpected argument";
    }

    void options() {
        QFETCH(QString, line);
        QFETCH(QString, error);

        QString found;
        const std::optional<SimOptions> options = SimOptions::parse(arguments(line), &found);
        // parse() must return options exactly when no error is expected; `found` receives the
        // error text.
        QCOMPARE(options.has_value(), error.isEmpty());
        if (!error.isEmpty()) {
            QVERIFY2(found.contains(error), qPrintable(found));
        }
    }

    // Gives only the three required options, so everything else must come from the defaults. A
    // rate of 0 and a repeat fraction of 0 stand for options that were not given.
    void optionDefaults() {
        QString error;
        const auto options = SimOptions::parse(
            arguments(QStringLiteral("--link %1 --devices 3 --uploads 2").arg(lanLink)), &error);
        QVERIFY2(options, qPrintable(error));
        QCOMPARE(options->photoBytes, SimOptions::defaultPhotoBytes);
        QCOMPARE(options->rate, 0.0);
        QCOMPARE(options->repeatFraction, 0.0);
        QCOMPARE(options->timeoutMs, SimOptions::defaultTimeoutMs);
        QVERIFY(!options->phone);
        QVERIFY(!options->json);
        QVERIFY(options->styleId.isEmpty());
        // Without --host the traffic goes where the link points.
        QCOMPARE(options->authority(), QStringLiteral("192.168.1.20:8080"));
    }

    // --host replaces only the host in the link. The port, the token and the event id still come
    // from the link, and every address the simulator calls is built from this mixture.
    void hostKeepsTheLinksPortAndQuery() {
        QString error;
        const auto options = SimOptions::parse(
            arguments(
                QStringLiteral("--link %1 --host 127.0.0.1 --devices 1 --uploads 1").arg(lanLink)),
            &error);
        QVERIFY2(options, qPrintable(error));
        QCOMPARE(options->host, QStringLiteral("127.0.0.1"));
        QCOMPARE(options->port, quint16(8080));
        QCOMPARE(options->authority(), QStringLiteral("127.0.0.1:8080"));
        QCOMPARE(options->token(), QStringLiteral("T0k-en_"));
        QCOMPARE(options->linkEventId(), eventId);
        // The link's own query is kept in its order and the client's id is added at the end, with
        // its space written as %20.
        QCOMPARE(options->joinTarget(QStringLiteral("pixel 8")),
                 QByteArray("/join?eventId=1797314653807089&generation=3&token=T0k-en_&v=1"
                            "&clientId=pixel%208"));
        // An upload carries only the token and the device id; the event id, generation and version
        // of the link are left out.
        QCOMPARE(options->uploadTarget(QStringLiteral("AbCdEfGh_-123456")),
                 QByteArray("/upload?token=T0k-en_&deviceId=AbCdEfGh_-123456"));
        QCOMPARE(
            options->deviceSocketUrl(QStringLiteral("AbCdEfGh_-123456")).toString(),
            QStringLiteral("ws://127.0.0.1:8080/device?token=T0k-en_&deviceId=AbCdEfGh_-123456"));
    }

    // The number of repeats is the fraction of the uploads, rounded down: 0.1 of 10 gives 1, and
    // 0.05 of 10 is half an upload and gives 0.
    void repeatPlaces_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("uploads");
        QTest::addColumn<int>("repeats");

        QTest::newRow("none") << 0.0 << 10 << 0;
        QTest::newRow("a tenth") << 0.1 << 10 << 1;
        QTest::newRow("too few uploads for a share") << 0.05 << 10 << 0;
        // A third has no exact binary form, so this row fails if a rounding error turns 3 into 2.
        QTest::newRow("a third") << (1.0 / 3.0) << 9 << 3;
        // The first upload has nothing to repeat, so even a fraction of 1 gives 4 repeats in 5
        // uploads, and none when there is just one.
        QTest::newRow("all but the first") << 1.0 << 5 << 4;
        QTest::newRow("single upload") << 1.0 << 1 << 0;
    }

    void repeatPlaces() {
        QFETCH(double, fraction);
        QFETCH(int, uploads);
        QFETCH(int, repeats);

        // The run name and the 2 come back in the ids, which start with "sim-run-d2-".
        UploadPlanner planner(QStringLiteral("run"), 2, 5, fraction);
        // Collects the new ids in the order they are planned, so a repeat is checked only against
        // uploads that came before it.
        QSet<QString> fresh;
        int found = 0;
        for (int index = 0; index < uploads; ++index) {
            const UploadPlanner::Planned plan = planner.next();
            if (plan.repeat) {
                ++found;
                // A repeat re-sends one of this device's own earlier submissions.
                QVERIFY(fresh.contains(plan.submissionId));
            } else {
                QVERIFY(!fresh.contains(plan.submissionId));
                QVERIFY(plan.submissionId.startsWith(QStringLiteral("sim-run-d2-")));
                fresh.insert(plan.submissionId);
            }
        }
        QCOMPARE(found, repeats);
    }

    void generatedPhotos_data() {
        QTest::addColumn<qint64>("bytes");

        QTest::newRow("smallest") << SimOptions::smallestPhotoBytes;
        QTest::newRow("small") << qint64(50'000);
        QTest::newRow("phone photo") << qint64(1'500'000);
    }

    // The photo must have exactly the size asked for and still decode, because the size is what a
    // run measures its load by.
    void generatedPhotos() {
        QFETCH(qint64, bytes);

        const QByteArray photo = JpegPhotoGenerator::generate(bytes, 1);
        QCOMPARE(qint64(photo.size()), bytes);
        const QImage image = QImage::fromData(photo, "JPEG");
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= 16);
        // Another second argument must give other bytes, so that devices need not all send the
        // same photo.
        QVERIFY(JpegPhotoGenerator::generate(bytes, 2) != photo);
    }

    // Padding is added as JPEG segments. Each has two marker bytes and a two-byte length that
    // counts itself, so a segment takes from 4 to 65537 bytes, and the rows lie around these
    // limits.
    void paddingReachesTheExactSize_data() {
        QTest::addColumn<qint64>("missing");

        QTest::newRow("one empty segment") << qint64(4);
        QTest::newRow("one full segment") << qint64(65537);
        // One byte over a full segment: the last one must still hold four.
        QTest::newRow("just over a segment") << qint64(65538);
        // A full segment would leave 3 bytes, too few for another, so the first must be made
        // shorter.
        QTest::newRow("three over a segment") << qint64(65540);
        // Four full segments hold 262,148 bytes, so at least five are needed.
        QTest::newRow("many segments") << qint64(300'001);
    }

    void paddingReachesTheExactSize() {
        QFETCH(qint64, missing);

        const QByteArray jpeg = JpegPhotoGenerator::generate(2000, 3);
        const QImage original = QImage::fromData(jpeg, "JPEG");
        const QByteArray padded = JpegPhotoGenerator::padToSize(jpeg, jpeg.size() + missing);
        QCOMPARE(qint64(padded.size()), qint64(jpeg.size()) + missing);
        // The decoded pictures must be equal, which shows that the padding leaves the image data
        // alone.
        QCOMPARE(QImage::fromData(padded, "JPEG"), original);
    }

    // Three bytes cannot hold a segment, so the photo comes back unchanged and shorter than asked,
    // not damaged or too long.
    void paddingTooShortForASegmentLeavesThePhoto() {
        const QByteArray jpeg = JpegPhotoGenerator::generate(2000, 3);
        QCOMPARE(JpegPhotoGenerator::padToSize(jpeg, jpeg.size() + 3), jpeg);
    }
};

// The tests need no windows, so they run with a core application and without a display; QImage
// works without one.
QTEST_GUILESS_MAIN(TestDeviceSimChecks)
#include "test_device_sim_checks.moc"
