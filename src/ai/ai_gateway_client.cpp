/*
 * Sends guest pictures and event styles to the AI Gateway and turns whatever comes back into a
 * result value. Both requests go through one HttpsExchange: a picture travels as a multipart form
 * and its large answer is read in the background, a style travels as JSON and its answer is read
 * in place. Each first requires an account key, then maps the outcome of the exchange, and looks
 * at the body only when there was an answer. Exceptions after the key check become failure values,
 * so callers inspect the result instead of catching.
 */
#include "ai/ai_gateway_client.h"

#include "base/background.h"
#include "base/json_values.h"
#include "base/utf8.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>

namespace glimmora {

namespace {

using Exchange = HttpsExchange::Result;
using Outcome = Exchange::Outcome;

const QString unreachableMessage = QStringLiteral("The AI Gateway could not be reached.");
const QString invalidResponseMessage =
    QStringLiteral("The AI Gateway returned an invalid response.");

// Line breaks are removed so that a value cannot end its own line and begin another header or
// part: "a\r\nb" is sent as "ab". The form is sent as Latin-1, so characters outside it do not
// survive.
QByteArray fieldValue(const QString& value) {
    QByteArray bytes = value.toLatin1();
    bytes.replace('\r', QByteArray()).replace('\n', QByteArray());
    return bytes;
}

QByteArray field(const QByteArray& boundary, const char* name, const QString& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           fieldValue(value) + "\r\n";
}

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
// less than 0x80.
bool isAscii(const QByteArray& body) {
    return std::all_of(body.cbegin(), body.cend(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The picture of a plain success answer, read with Qt's much faster JSON reader: a picture's
// answer is megabytes of base64. Only answers on which both readers agree are taken here (ASCII
// without escapes, each key once); everything else goes through the general reading.
std::optional<QString> plainSuccessPicture(const QByteArray& body) {
    // An escape could spell a key in another way and slip past the counting, so a single backslash
    // is enough to decline. The counts include nested keys and string values; a surplus match only
    // costs the slower reading.
    if (body.contains('\\') || body.count("\"ok\"") != 1 || body.count("\"imageBase64\"") != 1 ||
        !isAscii(body)) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject answer = document.object();
    const QJsonValue ok = answer.value(QLatin1String("ok"));
    const QJsonValue image = answer.value(QLatin1String("imageBase64"));
    // An answer with ok false or an empty picture is declined here as well, not reported as a
    // failure; the general reading in interpretGeneration decides what it means.
    if (!ok.isBool() || !ok.toBool() || !image.isString() || image.toString().isEmpty()) {
        return std::nullopt;
    }
    return image.toString();
}

// The answer as strict UTF-8 JSON; malformed bytes or text raise a format error.
Json parseAnswer(const QByteArray& body) {
    // Base64 answers are plain ASCII, which is valid UTF-8 as it stands.
    if (!isAscii(body)) {
        // The decoded text is not used; the call is made for the error it raises.
        Utf8::decode(body);
    }
    return parseJson(body);
}

AiGatewayFailure simpleFailure(AiGatewayFailureKind kind, const QString& message,
                               std::optional<int> status = std::nullopt) {
    return {.kind = kind, .statusCode = status, .message = message};
}

// Sorts an answer outside 200 to 299 into a failure kind and keeps the gateway's own code, message
// and status text beside it. Without an error text, a general message is used.
AiGatewayFailure errorAnswer(const Json& answer, int status) {
    const std::optional<QString> code = jsonTextForm(jsonMember(answer, "code"));
    const QString message =
        jsonTextForm(jsonMember(answer, "error")).value_or(QStringLiteral("AI generation failed."));
    const std::optional<QString> generationStatus = jsonTextForm(jsonMember(answer, "status"));
    const Json* generationId = jsonMember(answer, "generationId");
    // A 409 counts as a duplicate only if the answer speaks of a generation, through a
    // generationId that is not null or a status. Any other 409 falls through to the later tests
    // and may end as Server.
    const bool namesGeneration =
        (generationId && !generationId->is_null()) || generationStatus.has_value();

    // The first match wins, so the order carries meaning. A 400 whose message starts with "Unknown
    // AI style:" is UnknownStyle and not Validation, and a 502 with a code starting with AI_ is
    // CredentialRejected and not Provider. What matches nothing stays Server.
    AiGatewayFailureKind kind = AiGatewayFailureKind::Server;
    if (code == u"UNKNOWN_AI_STYLE") {
        kind = AiGatewayFailureKind::UnknownStyle;
    } else if (code == u"UNKNOWN_EVENT_STYLE" ||
               (status == 400 && message.startsWith(u"Unknown AI style:"))) {
        kind = AiGatewayFailureKind::UnknownStyle;
    } else if (status == 400) {
        kind = AiGatewayFailureKind::Validation;
    } else if (status == 409 && namesGeneration) {
        kind = AiGatewayFailureKind::Duplicate;
    } else if (status == 401 || status == 403 || (code && code->startsWith(u"AI_"))) {
        kind = AiGatewayFailureKind::CredentialRejected;
    } else if (status == 502) {
        kind = AiGatewayFailureKind::Provider;
    }
    return {.kind = kind,
            .statusCode = status,
            .code = code,
            .message = message,
            .status = generationStatus};
}

} // namespace

AiGatewayClient::AiGatewayClient(QUrl baseUrl, AiGatewayTimeouts timeouts,
                                 QList<QSslCertificate> extraCaCertificates)
    : m_baseUrl(std::move(baseUrl)),
      m_exchange(std::make_unique<HttpsExchange>(timeouts, std::move(extraCaCertificates),
                                                 QStringLiteral("ai-gateway"))) {}

AiGatewayClient::~AiGatewayClient() = default;

// Sixteen random bytes become 32 hexadecimal digits after the prefix. The picture is not searched
// for the boundary; its randomness is what makes a clash with the picture's bytes improbable.
QByteArray AiGatewayClient::makeBoundary() {
    QByteArray random(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return QByteArray(boundaryPrefix.data(), qsizetype(boundaryPrefix.size())) + random.toHex();
}

// Returns the body as three pieces, the fields with the picture's header, the picture, and the
// closing line, so the picture is not joined into a larger buffer here. The boundary must be the
// one named in the request's content-type header.
QList<QByteArray> AiGatewayClient::generateBody(const AiGenerateRequest& request,
                                                const QByteArray& boundary) {
    QByteArray fields;
    static const QString eventPrefix = QStringLiteral("event:");
    // The prefix chooses the kind of style: "event:abc" is sent as eventStyleRef "abc" together
    // with the event id, while an id without the prefix is sent unchanged as styleId.
    if (request.styleId.startsWith(eventPrefix)) {
        fields += field(boundary, "eventStyleRef", request.styleId.mid(eventPrefix.size()));
        fields += field(boundary, "eventId", request.eventId);
    } else {
        fields += field(boundary, "styleId", request.styleId);
    }
    fields += field(boundary, "generationId", request.generationId);
    fields += field(boundary, "licenseKey", request.accountKey.value_or(QString()));
    fields += field(boundary, "deviceIdentifier", request.deviceIdentifier);
    fields += "--" + boundary +
              "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"guest.jpg\"\r\n"
              "Content-Type: image/jpeg\r\n\r\n";
    // The line break before the closing boundary belongs to the boundary, not to the picture, so
    // the image bytes arrive unchanged.
    return {fields, request.imageBytes, "\r\n--" + boundary + "--\r\n"};
}

QByteArray AiGatewayClient::registrationBody(const AiStyleRegistrationRequest& request) {
    Json body = Json::object();
    body["eventId"] = jsonString(request.eventId);
    body["localStyleId"] = jsonString(request.localStyleId);
    body["title"] = jsonString(request.title);
    body["origin"] = jsonString(request.origin);
    body["effectivePrompt"] = jsonString(request.effectivePrompt);
    body["deviceIdentifier"] = jsonString(request.deviceIdentifier);
    // Without a built-in style the key is left out altogether; it is not sent as null or as empty
    // text.
    if (request.builtInStyleId) {
        body["builtInStyleId"] = jsonString(*request.builtInStyleId);
    }
    body["licenseKey"] = jsonString(request.accountKey.value_or(QString()));
    return dumpJson(body);
}

// Tries the fast reading first for a 2xx answer. When that yields nothing, the same body is read
// again in full, and only this second reading can produce a failure.
AiGatewayResult AiGatewayClient::interpretGeneration(const QByteArray& body, int status) {
    if (status >= 200 && status <= 299) {
        if (std::optional<QString> picture = plainSuccessPicture(body)) {
            return AiGatewaySuccess{std::move(*picture)};
        }
    }
    Json answer;
    try {
        answer = parseAnswer(body);
    } catch (const std::exception&) {
        // A body that is not JSON is reported without the HTTP status; one that is JSON but not an
        // object keeps it.
        return simpleFailure(AiGatewayFailureKind::InvalidResponse, invalidResponseMessage);
    }
    if (!answer.is_object()) {
        return simpleFailure(AiGatewayFailureKind::InvalidResponse, invalidResponseMessage, status);
    }
    if (status >= 200 && status <= 299) {
        const Json* ok = jsonMember(answer, "ok");
        const Json* image = jsonMember(answer, "imageBase64");
        // The types are checked strictly: ok must be the Boolean true, so 1 or "true" is not
        // accepted, and the picture must be a string that is not empty.
        if (ok && ok->is_boolean() && ok->get<bool>() && image && image->is_string() &&
            !image->get_ref<const std::string&>().empty()) {
            const std::string& text = image->get_ref<const std::string&>();
            return AiGatewaySuccess{QString::fromUtf8(text.data(), qsizetype(text.size()))};
        }
        // A 2xx answer without a picture is an invalid response even if it carries an error or a
        // code; errorAnswer sees only the other statuses.
        return simpleFailure(AiGatewayFailureKind::InvalidResponse, invalidResponseMessage, status);
    }
    return errorAnswer(answer, status);
}

// The request is taken by value because the coroutine is suspended while the exchange runs, and a
// reference to the caller's object might no longer be valid afterwards.
QCoro::Task<AiGatewayResult> AiGatewayClient::generate(AiGenerateRequest request) const {
    // A missing key and an empty one are treated alike, and nothing is sent.
    if (!request.accountKey || request.accountKey->isEmpty()) {
        co_return simpleFailure(AiGatewayFailureKind::CredentialUnavailable,
                                QStringLiteral("An AI Gateway credential is required."));
    }
    try {
        const QByteArray boundary = makeBoundary();
        QNetworkRequest http = HttpsExchange::makeRequest(m_baseUrl, QStringLiteral("/generate"));
        http.setRawHeader("content-type", "multipart/form-data; boundary=" + boundary);
        QList<QByteArray> body = generateBody(request, boundary);
        const Exchange exchange = co_await m_exchange->post(http, std::move(body));
        switch (exchange.outcome) {
        case Outcome::Network:
            co_return simpleFailure(AiGatewayFailureKind::Network, unreachableMessage);
        case Outcome::Timeout:
            co_return simpleFailure(AiGatewayFailureKind::Timeout,
                                    QStringLiteral("The AI Gateway request timed out."));
        case Outcome::Failed:
            co_return simpleFailure(AiGatewayFailureKind::Server,
                                    QStringLiteral("AI generation could not be completed."));
        case Outcome::Answered:
            break;
        }
        // A picture's answer is megabytes of JSON: read off the server's thread.
        auto interpret = [body = exchange.body, status = exchange.status] {
            return interpretGeneration(body, status);
        };
        co_return co_await runInBackground(std::move(interpret));
    } catch (...) {
    }
    // Reached only after an exception, since every path through the block above returns. The
    // caller gets the same failure as for Outcome::Failed.
    co_return simpleFailure(AiGatewayFailureKind::Server,
                            QStringLiteral("AI generation could not be completed."));
}

QCoro::Task<AiEventStyleRegistrationResult>
AiGatewayClient::registerEventStyle(AiStyleRegistrationRequest request) const {
    const QString notSynchronised = QStringLiteral("The AI style could not be synchronised.");
    if (!request.accountKey || request.accountKey->isEmpty()) {
        co_return AiEventStyleRegistrationFailure{
            QStringLiteral("An AI Gateway credential is required."), std::nullopt};
    }
    try {
        QNetworkRequest http = HttpsExchange::makeRequest(
            m_baseUrl, QStringLiteral("/internal/event-styles/register"));
        http.setRawHeader("content-type", "application/json; charset=utf-8");
        QList<QByteArray> body{registrationBody(request)};
        const Exchange exchange = co_await m_exchange->post(http, std::move(body));
        switch (exchange.outcome) {
        case Outcome::Network:
            co_return AiEventStyleRegistrationFailure{unreachableMessage, std::nullopt};
        case Outcome::Timeout:
            co_return AiEventStyleRegistrationFailure{
                QStringLiteral("The AI style synchronisation timed out."), std::nullopt};
        case Outcome::Failed:
            co_return AiEventStyleRegistrationFailure{notSynchronised, std::nullopt};
        case Outcome::Answered:
            break;
        }
        // Malformed JSON raises here and ends in the general "could not be synchronised" failure
        // at the bottom, while valid JSON that is not an object gets the invalid-response message.
        const Json answer = parseAnswer(exchange.body);
        if (!answer.is_object()) {
            co_return AiEventStyleRegistrationFailure{invalidResponseMessage, std::nullopt};
        }
        const Json* ok = jsonMember(answer, "ok");
        const Json* reference = jsonMember(answer, "eventStyleRef");
        const Json* revision = jsonMember(answer, "revision");
        const Json* promptHash = jsonMember(answer, "promptHash");
        // Every member's presence and type is tested before its value is taken, so the get calls
        // below cannot meet a wrong type.
        if (exchange.status >= 200 && exchange.status <= 299 && ok && ok->is_boolean() &&
            ok->get<bool>() && reference && reference->is_string() && revision &&
            revision->is_number() && promptHash && promptHash->is_string()) {
            // Being a number is not enough: if readInteger gives no whole number for the revision,
            // the registration is reported as failed although ok was true.
            const std::optional<qint64> number = readInteger(revision);
            if (number) {
                co_return AiEventStyleRegistrationSuccess{
                    QString::fromStdString(reference->get<std::string>()), *number,
                    QString::fromStdString(promptHash->get<std::string>())};
            }
        }
        // Serves error statuses as well as 2xx answers that lack a required member. The gateway's
        // own error text is preferred, and the code stays empty when the answer has none.
        co_return AiEventStyleRegistrationFailure{
            jsonTextForm(jsonMember(answer, "error")).value_or(notSynchronised),
            jsonTextForm(jsonMember(answer, "code"))};
    } catch (...) {
    }
    co_return AiEventStyleRegistrationFailure{notSynchronised, std::nullopt};
}

} // namespace glimmora
