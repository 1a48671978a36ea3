/*
 * Judges what a server answered to a simulated device: join answers, photo uploads with or without
 * an AI style, and messages on the device socket. Each check walks the answer through a row of
 * require calls that share one problem string; the first failure fills it and later ones leave it
 * alone. An empty problem at the end means the answer was as expected, and only then are the
 * verdict's outcome and data filled in. Uploads are also held against what the caller knows of the
 * submission, such as whether it was sent or stored before. The checks keep no state between
 * calls, so that history has to come in with the expectation.
 */
#include "answer_checker.h"

#include "ai/ai_digests.h"
#include "base/json_values.h"

#include <QRegularExpression>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace glimmora {

namespace {

using Outcome = AnswerChecker::UploadOutcome;

// Counted in bytes of the raw body, before decoding and before whitespace is collapsed.
constexpr qsizetype quotedBodyLimit = 160;

// Makes a body fit for one report line: simplified turns line breaks and runs of spaces into
// single spaces. The dots depend on the raw size, so a 161-byte body gets them and a 160-byte body
// does not.
QString quoteBody(const QByteArray& body) {
    QString text = QString::fromUtf8(body.left(quotedBodyLimit)).simplified();
    if (body.size() > quotedBodyLimit) {
        text += QStringLiteral("...");
    }
    return text;
}

QString describe(const HttpAnswer& answer) {
    return QStringLiteral("%1 %2").arg(answer.status).arg(quoteBody(answer.body));
}

// Drops parameters and case, so "Application/JSON; charset=utf-8" compares equal to
// "application/json". An empty header splits into one empty part, so first() has an element to
// return.
QByteArray mediaType(const QByteArray& contentType) {
    return contentType.split(';').first().trimmed().toLower();
}

// The first failed requirement is the one reported.
void require(QString& problem, bool ok, const QString& what) {
    // Checking does not stop at a failure, so code after a failed requirement still runs and must
    // cope with missing or mistyped values. Callers build the message before the call, even when
    // the requirement holds.
    if (!ok && problem.isEmpty()) {
        problem = what;
    }
}

std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

QString keyList(const Json& object) {
    QStringList names;
    for (const std::string& key : keysOf(object)) {
        names.append(QString::fromStdString(key));
    }
    return names.join(QStringLiteral(", "));
}

// Compares names position by position, so the order of the keys counts as well as the set:
// {"name", "id"} does not match {"id", "name"}. Extra keys fail too.
bool hasKeys(const Json& object, std::initializer_list<const char*> keys) {
    const std::vector<std::string> actual = keysOf(object);
    // Equal sizes are what keep the iterator below from running past the last actual key.
    if (actual.size() != keys.size()) {
        return false;
    }
    auto it = actual.begin();
    for (const char* key : keys) {
        if (*it++ != key) {
            return false;
        }
    }
    return true;
}

void requireKeys(QString& problem, const Json& object, std::initializer_list<const char*> keys,
                 const QString& what) {
    // Unlike the other helpers, this one builds its message only on a mismatch, since it has to
    // join both key lists.
    if (!hasKeys(object, keys)) {
        QStringList expected;
        for (const char* key : keys) {
            expected.append(QString::fromLatin1(key));
        }
        require(problem, false,
                QStringLiteral("%1: keys [%2], expected [%3]")
                    .arg(what, keyList(object), expected.join(QStringLiteral(", "))));
    }
}

// A missing member and one of another type both give nullopt, so callers can treat them alike. An
// empty string is a value and is returned as such.
std::optional<QString> stringAt(const Json& object, const char* key) {
    const Json* value = jsonMember(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->get<std::string>());
}

std::optional<bool> boolAt(const Json& object, const char* key) {
    const Json* value = jsonMember(object, key);
    if (value == nullptr || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

void requireString(QString& problem, const Json& object, const char* key, const QString& expected,
                   const QString& what) {
    // An empty optional never equals the expected text, so a missing member fails even when the
    // expected text is empty. The four-argument arg fills all places in one pass, so a "%1" inside
    // a server's value is not taken for a placeholder.
    const auto value = stringAt(object, key);
    require(problem, value == expected,
            QStringLiteral("%1: %2 is %3, expected \"%4\"")
                .arg(what, QString::fromLatin1(key),
                     value ? QStringLiteral("\"%1\"").arg(*value) : QStringLiteral("no text"),
                     expected));
}

// Asks only for a string, which may be empty; callers that need content check for it separately.
void requireText(QString& problem, const Json& object, const char* key, const QString& what) {
    require(problem, stringAt(object, key).has_value(),
            QStringLiteral("%1: %2 is no text").arg(what, QString::fromLatin1(key)));
}

void requireBool(QString& problem, const Json& object, const char* key, const QString& what) {
    require(problem, boolAt(object, key).has_value(),
            QStringLiteral("%1: %2 is no boolean").arg(what, QString::fromLatin1(key)));
}

// The value must be exactly "no-store" apart from outer spaces; "no-store, private" or another
// case fails.
void requireNoStore(QString& problem, const HttpAnswer& answer, const QString& what) {
    require(problem, answer.cacheControl.trimmed() == "no-store",
            QStringLiteral("%1: Cache-Control \"%2\", expected \"no-store\"")
                .arg(what, QString::fromLatin1(answer.cacheControl)));
}

// The body as a JSON object, with the headers every JSON answer carries.
std::optional<Json> jsonObject(const HttpAnswer& answer, const QString& what, QString& problem) {
    require(problem, mediaType(answer.contentType) == "application/json",
            QStringLiteral("%1: Content-Type \"%2\", expected application/json")
                .arg(what, QString::fromLatin1(answer.contentType)));
    requireNoStore(problem, answer, what);
    // Expects an empty problem on entry: one left by an earlier check would end here with no
    // object, even for a good answer.
    if (!problem.isEmpty()) {
        return std::nullopt;
    }
    // Text that does not parse and valid JSON that is no object, such as a list, end in the same
    // message below.
    try {
        Json body = parseJson(answer.body);
        if (body.is_object()) {
            return body;
        }
    } catch (const std::exception&) {
    }
    problem = QStringLiteral("%1: body is no JSON object: %2").arg(what, quoteBody(answer.body));
    return std::nullopt;
}

bool isPlainText(const HttpAnswer& answer, const QByteArray& text) {
    return mediaType(answer.contentType) == "text/plain" && answer.body == text;
}

// Compared with case. INVALID_TOKEN is the only one that goes with status "denied";
// checkRefusedJoin expects "inactive" for the others.
const QStringList& refusalReasons() {
    static const QStringList reasons = {
        QStringLiteral("INVALID_TOKEN"),          QStringLiteral("SESSION_SUPERSEDED"),
        QStringLiteral("SERVER_SESSION_STOPPED"), QStringLiteral("EVENT_PAUSED"),
        QStringLiteral("EVENT_CLOSED"),
    };
    return reasons;
}

// The accepted spellings of failureKind, compared with case; a kind missing from this list makes
// checkGatewayFailure report the answer.
const QStringList& failureKinds() {
    static const QStringList kinds = {
        QStringLiteral("credentialUnavailable"),
        QStringLiteral("network"),
        QStringLiteral("timeout"),
        QStringLiteral("invalidResponse"),
        QStringLiteral("validation"),
        QStringLiteral("unknownStyle"),
        QStringLiteral("duplicate"),
        QStringLiteral("credentialRejected"),
        QStringLiteral("provider"),
        QStringLiteral("server"),
    };
    return kinds;
}

void checkActiveJoin(const Json& body, const QString& linkEventId,
                     AnswerChecker::JoinVerdict& verdict) {
    const QString what = QStringLiteral("join 200");
    QString& problem = verdict.problem;
    requireKeys(problem, body,
                {"status", "reason", "eventId", "eventName", "clientName", "collectPhoneNumber",
                 "ai", "deviceId", "message"},
                what);
    requireString(problem, body, "status", QStringLiteral("active"), what);
    requireString(problem, body, "reason", QStringLiteral("ACTIVE"), what);
    // Falls back to empty so the checks below can run; requireText comes before the emptiness
    // check so that a missing id is reported as no text.
    const QString eventId = stringAt(body, "eventId").value_or(QString());
    requireText(problem, body, "eventId", what);
    require(problem, !eventId.isEmpty(), QStringLiteral("%1: eventId is empty").arg(what));
    // An empty linkEventId means the caller has no id to compare with, and any non-empty eventId
    // passes.
    require(problem, linkEventId.isEmpty() || eventId == linkEventId,
            QStringLiteral("%1: eventId \"%2\" is not the link's \"%3\"")
                .arg(what, eventId, linkEventId));
    requireText(problem, body, "eventName", what);
    requireText(problem, body, "clientName", what);
    requireBool(problem, body, "collectPhoneNumber", what);
    requireString(problem, body, "message",
                  QStringLiteral("Event validated. Opening device connection."), what);
    const QString deviceId = stringAt(body, "deviceId").value_or(QString());
    // Exactly 16 letters, digits, hyphens or underscores. Static, so the pattern is built once and
    // not for every join.
    static const QRegularExpression deviceIdPattern(QStringLiteral("^[A-Za-z0-9_-]{16}$"));
    require(
        problem, deviceIdPattern.match(deviceId).hasMatch(),
        QStringLiteral("%1: deviceId \"%2\" is not 16 URL-safe characters").arg(what, deviceId));

    // Collected while the styles are checked, but handed out only if the whole answer passes.
    QStringList styleIds;
    const Json* ai = jsonMember(body, "ai");
    if (ai == nullptr || !ai->is_object()) {
        require(problem, false, QStringLiteral("%1: ai is no object").arg(what));
    } else {
        requireKeys(problem, *ai, {"enabled", "styles"}, what + QStringLiteral(" ai"));
        requireBool(problem, *ai, "enabled", what + QStringLiteral(" ai"));
        const Json* styles = jsonMember(*ai, "styles");
        if (styles == nullptr || !styles->is_array()) {
            require(problem, false, QStringLiteral("%1: ai.styles is no list").arg(what));
        } else {
            for (const Json& style : *styles) {
                const QString styleWhat = what + QStringLiteral(" ai style");
                if (!style.is_object()) {
                    require(problem, false, styleWhat + QStringLiteral(" is no object"));
                    // The reads below need an object; the loop goes on, though only the first
                    // problem is kept.
                    continue;
                }
                requireKeys(problem, style, {"id", "name"}, styleWhat);
                requireText(problem, style, "id", styleWhat);
                requireText(problem, style, "name", styleWhat);
                styleIds.append(stringAt(style, "id").value_or(QString()));
            }
            // Enabled exactly when at least one style is published.
            require(problem, boolAt(*ai, "enabled") == !styles->empty(),
                    QStringLiteral("%1: ai.enabled does not match %2 published styles")
                        .arg(what)
                        .arg(styles->size()));
        }
    }
    // All or nothing: after any problem the device stays unadmitted and the ids keep their
    // defaults, so a caller cannot go on with half an answer.
    if (problem.isEmpty()) {
        verdict.admitted = true;
        verdict.eventId = eventId;
        verdict.deviceId = deviceId;
        verdict.collectPhoneNumber = boolAt(body, "collectPhoneNumber").value_or(false);
        verdict.styleIds = styleIds;
    }
}

void checkRefusedJoin(const Json& body, AnswerChecker::JoinVerdict& verdict) {
    const QString what = QStringLiteral("join 403");
    QString& problem = verdict.problem;
    requireKeys(problem, body, {"status", "reason", "message"}, what);
    const QString reason = stringAt(body, "reason").value_or(QString());
    require(problem, refusalReasons().contains(reason),
            QStringLiteral("%1: unknown reason \"%2\"").arg(what, reason));
    // The reason decides the other two texts: INVALID_TOKEN needs "denied" and the QR code
    // message, while EVENT_PAUSED needs "inactive" and the session message.
    const bool invalid = reason == u"INVALID_TOKEN";
    requireString(problem, body, "status",
                  invalid ? QStringLiteral("denied") : QStringLiteral("inactive"), what);
    requireString(problem, body, "message",
                  invalid ? QStringLiteral("Invalid or expired event QR code")
                          : QStringLiteral("The event session is not active."),
                  what);
    if (problem.isEmpty()) {
        verdict.refusalReason = reason;
    }
}

AnswerChecker::UploadVerdict checkPlainUpload(const HttpAnswer& answer,
                                              const AnswerChecker::UploadExpectation& expected) {
    AnswerChecker::UploadVerdict verdict;
    QString& problem = verdict.problem;
    // Only this exact plain text counts as still processing. A 409 with any other body falls
    // through to the status check below and is reported with its body.
    if (answer.status == 409 && isPlainText(answer, "This photo submission is still processing")) {
        requireNoStore(problem, answer, QStringLiteral("upload 409"));
        // Legitimate only while another send of the same submission overlaps this one and the
        // photo was not yet stored; once it is stored, the answer should be a replay.
        require(problem, expected.overlapped && !expected.storedBeforeSend,
                QStringLiteral("upload 409: \"still processing\" for submission %1 without a "
                               "duplicate in flight")
                    .arg(expected.submissionId));
        if (problem.isEmpty()) {
            verdict.outcome = Outcome::StillProcessing;
        }
        return verdict;
    }
    if (answer.status != 200) {
        problem = QStringLiteral("upload answered %1").arg(describe(answer));
        return verdict;
    }
    const QString what = QStringLiteral("upload 200");
    const std::optional<Json> body = jsonObject(answer, what, problem);
    if (!body) {
        return verdict;
    }
    requireKeys(problem, *body, {"status", "message", "fileName", "csvSynced", "replayed"}, what);
    requireString(problem, *body, "status", QStringLiteral("success"), what);
    // The name follows from the submission, so submission "abc" must come back as photo_abc.jpg.
    requireString(problem, *body, "fileName",
                  QStringLiteral("photo_%1.jpg").arg(expected.submissionId), what);
    requireBool(problem, *body, "csvSynced", what);
    requireBool(problem, *body, "replayed", what);
    const bool csvSynced = boolAt(*body, "csvSynced").value_or(false);
    const bool replayed = boolAt(*body, "replayed").value_or(false);
    if (replayed) {
        requireString(problem, *body, "message",
                      QStringLiteral("Photo already uploaded successfully"), what);
        // A replay needs an earlier send of the same submission, but that send need not be known
        // as stored: its answer may have been lost on the way.
        require(problem, expected.earlierSend,
                QStringLiteral("%1: first send of submission %2 answered as a replay")
                    .arg(what, expected.submissionId));
    } else {
        // csvSynced picks the wording, so flag and message must agree: false goes with the text
        // about pending guest data.
        requireString(
            problem, *body, "message",
            csvSynced ? QStringLiteral("Photo uploaded successfully")
                      : QStringLiteral("Photo uploaded successfully. Guest data sync is pending."),
            what);
        // The duplicate check: a photo stored before this send must come back as a replay. An
        // earlier send that is not known as stored leaves both answers open.
        require(problem, !expected.storedBeforeSend,
                QStringLiteral("%1: submission %2, already stored, stored again (replayed false)")
                    .arg(what, expected.submissionId));
    }
    if (problem.isEmpty()) {
        verdict.outcome = replayed ? Outcome::Replayed : Outcome::StoredNow;
        verdict.csvSynced = csvSynced;
    }
    return verdict;
}

// {status "error", [code], failureKind, message, generationId, [generationStatus]}
void checkGatewayFailure(QString& problem, const Json& body, const QString& generationId,
                         const QString& what) {
    const std::vector<std::string> keys = keysOf(body);
    size_t index = 0;
    // Consumes the next key if it has this name. An absent optional key counts as success without
    // moving on, while an absent required key fails.
    const auto take = [&](const char* key, bool optional) {
        if (index < keys.size() && keys[index] == key) {
            ++index;
            return true;
        }
        return optional;
    };
    // The && chain runs left to right, so it also fixes the order. For status, failureKind,
    // message, generationId the index goes 1, 1, 2, 3, 4, 4 and equals the size; a fifth, unknown
    // key at the end leaves it at 4 of 5 and fails.
    const bool ordered = take("status", false) && take("code", true) &&
                         take("failureKind", false) && take("message", false) &&
                         take("generationId", false) && take("generationStatus", true) &&
                         index == keys.size();
    require(problem, ordered,
            QStringLiteral("%1: keys [%2], expected [status, (code), failureKind, message, "
                           "generationId, (generationStatus)]")
                .arg(what, keyList(body)));
    requireString(problem, body, "status", QStringLiteral("error"), what);
    const QString kind = stringAt(body, "failureKind").value_or(QString());
    require(problem, failureKinds().contains(kind),
            QStringLiteral("%1: unknown failureKind \"%2\"").arg(what, kind));
    requireText(problem, body, "message", what);
    requireString(problem, body, "generationId", generationId, what);
    // Both optional members may be left out, but one that is present must be text; null does not
    // pass.
    if (jsonMember(body, "code") != nullptr) {
        requireText(problem, body, "code", what);
    }
    if (jsonMember(body, "generationStatus") != nullptr) {
        requireText(problem, body, "generationStatus", what);
    }
}

AnswerChecker::UploadVerdict checkAiUpload(const HttpAnswer& answer,
                                           const AnswerChecker::UploadExpectation& expected) {
    AnswerChecker::UploadVerdict verdict;
    QString& problem = verdict.problem;
    const QString what = QStringLiteral("AI upload %1").arg(answer.status);
    // Comes before the style checks, so a busy server is accepted for published and unpublished
    // styles alike.
    if (answer.status == 503 && isPlainText(answer, "Server busy")) {
        // Every generation the server waits on at once is taken; the device may send again.
        requireNoStore(problem, answer, what);
        if (problem.isEmpty()) {
            verdict.outcome = Outcome::AiRefused;
        }
        return verdict;
    }
    // Stays empty for other media types without setting a problem, so the checks below can report
    // the status and body instead of just the header.
    std::optional<Json> body;
    if (mediaType(answer.contentType) == "application/json") {
        body = jsonObject(answer, what, problem);
    }
    const QString code = body ? stringAt(*body, "code").value_or(QString()) : QString();
    // The code alone is not enough: a body that also has failureKind is treated as a gateway
    // failure. The body is dereferenced only after the code matched, which cannot happen without a
    // body.
    const bool unknownStyle =
        code == u"UNKNOWN_AI_STYLE" && jsonMember(*body, "failureKind") == nullptr;
    // For a style not published at join, unknown style is the one acceptable refusal here. This
    // assigns directly and so replaces a header or body problem found above.
    if (!expected.stylePublished && !unknownStyle) {
        problem = QStringLiteral("AI upload with unpublished style \"%1\" answered %2, expected "
                                 "400 UNKNOWN_AI_STYLE")
                      .arg(expected.styleId, describe(answer));
        return verdict;
    }
    if (!body) {
        // Goes through require so that a more exact problem from jsonObject is kept.
        require(problem, false, QStringLiteral("AI upload answered %1").arg(describe(answer)));
        return verdict;
    }
    // Worked out here from event and submission, so an answer that carries another submission's
    // generation fails the comparison.
    const QString generationId = stableAiGenerationId(expected.eventId, expected.submissionId);
    if (unknownStyle) {
        require(problem, answer.status == 400,
                QStringLiteral("%1: UNKNOWN_AI_STYLE with status %2, expected 400")
                    .arg(what)
                    .arg(answer.status));
        requireKeys(problem, *body, {"status", "code", "message"}, what);
        requireString(problem, *body, "status", QStringLiteral("error"), what);
        requireString(problem, *body, "message",
                      QStringLiteral("The selected AI style is not available."), what);
        // The opposite case: a style offered at join must not be refused as unknown.
        require(problem, !expected.stylePublished,
                QStringLiteral("%1: style \"%2\" was published at join but refused as unknown")
                    .arg(what, expected.styleId));
        if (problem.isEmpty()) {
            verdict.outcome = Outcome::AiRefused;
        }
        return verdict;
    }
    if (answer.status == 200) {
        requireKeys(problem, *body,
                    {"status", "generationId", "imageBase64", "resultAvailable", "message"}, what);
        requireString(problem, *body, "status", QStringLiteral("ai_generation_complete"), what);
        requireString(problem, *body, "generationId", generationId, what);
        // Only presence is checked; the text is not decoded as a picture.
        require(problem, !stringAt(*body, "imageBase64").value_or(QString()).isEmpty(),
                QStringLiteral("%1: imageBase64 is empty or no text").arg(what));
        require(problem, boolAt(*body, "resultAvailable") == true,
                QStringLiteral("%1: resultAvailable is not true").arg(what));
        requireString(problem, *body, "message",
                      QStringLiteral("AI generation completed on Windows."), what);
        if (problem.isEmpty()) {
            verdict.outcome = Outcome::AiComplete;
        }
        return verdict;
    }
    // Looked at before the codes, because a gateway failure may carry a code of its own and has a
    // different set of keys.
    if (jsonMember(*body, "failureKind") != nullptr) {
        // Status 200 has returned above, so this catches other codes below 400, such as 202 or
        // 302.
        require(problem, answer.status >= 400,
                QStringLiteral("%1: gateway failure with a success status").arg(what));
        checkGatewayFailure(problem, *body, generationId, what);
    } else if (code == u"AI_GATEWAY_UNAVAILABLE") {
        require(problem, answer.status == 503,
                QStringLiteral("%1: AI_GATEWAY_UNAVAILABLE, expected status 503").arg(what));
        requireKeys(problem, *body, {"status", "code", "message"}, what);
        requireString(problem, *body, "status", QStringLiteral("error"), what);
        requireString(problem, *body, "message",
                      QStringLiteral("AI generation is not configured on this PC."), what);
    } else if (code == u"AI_GATEWAY_CREDENTIAL_UNAVAILABLE") {
        require(
            problem, answer.status == 409,
            QStringLiteral("%1: AI_GATEWAY_CREDENTIAL_UNAVAILABLE, expected status 409").arg(what));
        requireKeys(problem, *body, {"status", "code", "message"}, what);
        requireString(problem, *body, "status", QStringLiteral("error"), what);
        // The wording is left open here, unlike for AI_GATEWAY_UNAVAILABLE, but it must not be
        // empty.
        require(problem, !stringAt(*body, "message").value_or(QString()).isEmpty(),
                QStringLiteral("%1: message is empty or no text").arg(what));
    } else {
        problem = QStringLiteral("AI upload answered %1").arg(describe(answer));
    }
    // Shared by the three refusal forms above. AiRefused thus means a well-formed refusal and not
    // a failed check, which shows in problem.
    if (problem.isEmpty()) {
        verdict.outcome = Outcome::AiRefused;
    }
    return verdict;
}

} // namespace

AnswerChecker::JoinVerdict AnswerChecker::checkJoin(const HttpAnswer& answer,
                                                    const QString& linkEventId) {
    JoinVerdict verdict;
    // Both statuses carry JSON; any other is reported with its body before parsing is tried.
    if (answer.status != 200 && answer.status != 403) {
        verdict.problem = QStringLiteral("join answered %1").arg(describe(answer));
        return verdict;
    }
    const std::optional<Json> body =
        jsonObject(answer, QStringLiteral("join %1").arg(answer.status), verdict.problem);
    if (!body) {
        return verdict;
    }
    if (answer.status == 200) {
        checkActiveJoin(*body, linkEventId, verdict);
    } else {
        checkRefusedJoin(*body, verdict);
    }
    return verdict;
}

QString AnswerChecker::checkConnected(const QString& message, const QString& deviceId,
                                      const QString& eventId) {
    const QString what = QStringLiteral("first socket message");
    // Starts as JSON null, so a message that does not parse fails the object check below just like
    // a list or a number. An empty result means the message is as expected.
    Json body;
    try {
        body = parseJson(message.toUtf8());
    } catch (const std::exception&) {
    }
    if (!body.is_object()) {
        return QStringLiteral("%1 is no JSON object: %2").arg(what, quoteBody(message.toUtf8()));
    }
    QString problem;
    // The type first: an early session change is the likeliest surprise.
    requireString(problem, body, "type", QStringLiteral("connected"), what);
    requireKeys(problem, body, {"type", "deviceId", "eventId"}, what);
    requireString(problem, body, "deviceId", deviceId, what);
    requireString(problem, body, "eventId", eventId, what);
    return problem;
}

// Returns an empty string for messages that are normal during a run and a report line for the
// rest. Text that does not parse throws and ends in the last return.
QString AnswerChecker::describeLaterMessage(const QString& message) {
    try {
        const Json body = parseJson(message.toUtf8());
        const std::optional<QString> type =
            body.is_object() ? stringAt(body, "type") : std::optional<QString>();
        // Reported even when well formed, since the event's state is not expected to change during
        // a run.
        if (type == u"event_state") {
            return QStringLiteral("device socket: event_state \"%1\" during the run")
                .arg(stringAt(body, "status").value_or(QString()));
        }
        // A missing and an empty submissionId both count as unnamed, which makes either of the
        // messages below unexpected.
        const bool named = stringAt(body, "submissionId").value_or(QString()).size() > 0;
        if (type == u"keepsake_ready" && named && hasKeys(body, {"type", "submissionId"})) {
            return QString();
        }
        const QString status = stringAt(body, "status").value_or(QString());
        // Besides the exact keys in order, the status must be one of three known words; a new one
        // is reported until it is added here.
        if (type == u"photo_status" && named && hasKeys(body, {"type", "submissionId", "status"}) &&
            (status == u"waiting_for_approval" || status == u"on_the_wall" ||
             status == u"not_shown")) {
            return QString();
        }
    } catch (const std::exception&) {
    }
    return QStringLiteral("device socket: unexpected message %1").arg(quoteBody(message.toUtf8()));
}

AnswerChecker::UploadVerdict AnswerChecker::checkUpload(const HttpAnswer& answer,
                                                        const UploadExpectation& expected) {
    // The style id alone picks the rules: an upload sent without one is judged as a plain photo,
    // so an AI answer to it is a problem.
    return expected.styleId.isEmpty() ? checkPlainUpload(answer, expected)
                                      : checkAiUpload(answer, expected);
}

} // namespace glimmora
