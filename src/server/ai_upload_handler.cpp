#include "server/ai_upload_handler.h"

#include "ai/ai_digests.h"
#include "ai/ai_gateway_client.h"
#include "ai/ai_gateway_credential_provider.h"
#include "base/app_error.h"
#include "base/background.h"
#include "base/json_values.h"
#include "design/heif_picture.h"
#include "design/picture_decoder.h"
#include "server/event_session.h"

#include <QBuffer>
#include <QDebug>
#include <QImageWriter>

#include <optional>

namespace glimmora {

namespace {

HttpResponse errorJson(int status, const char* code, const QString& message) {
    Json body = Json::object();
    body["status"] = "error";
    body["code"] = code;
    body["message"] = jsonString(message);
    return HttpResponse::json(status, body);
}

// Standard base64 with its padding, which every device decodes, from text in either alphabet
// (a gateway may answer in the URL-safe one); nothing when the text is not base64 at all.
std::optional<QByteArray> standardBase64(QByteArray text) {
    qsizetype length = text.size();
    while (length > 0 && text[length - 1] == '=') {
        --length;
    }
    if (text.size() - length > 2) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < length; ++i) {
        char& c = text[i];
        if (c == '-') {
            c = '+';
        } else if (c == '_') {
            c = '/';
        } else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '+' || c == '/')) {
            return std::nullopt;
        }
    }
    if (length % 4 == 1) {
        return std::nullopt;
    }
    text.truncate(length);
    text.append((4 - length % 4) % 4, '=');
    return text;
}

// The success answer written directly: the picture is megabytes of base64, which needs no
// escaping, so it is copied once instead of going through a JSON document. Nothing when the
// text holds anything else.
std::optional<HttpResponse> successAnswer(const QString& generationId, const QString& image) {
    QByteArray latin1 = image.toLatin1();
    if (latin1.size() != image.size()) {
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = standardBase64(std::move(latin1));
    if (!bytes) {
        return std::nullopt;
    }
    HttpResponse response = HttpResponse::json(200, Json::object());
    response.body = R"({"status":"ai_generation_complete","generationId":)" +
                    dumpJson(jsonString(generationId)) + R"(,"imageBase64":")" + *bytes +
                    R"(","resultAvailable":true,"message":"AI generation completed on Windows."})";
    return response;
}

// The gateway takes JPEG. An iPhone's HEIC goes as the JPEG of the same picture; anything that
// cannot be turned goes as it came, for the gateway to judge.
QByteArray gatewayPhoto(QByteArray photo) {
    // Only the first 64 bytes are needed to recognise the format, so other photos are returned
    // without being decoded.
    if (!HeifPicture::recognises(photo.left(64))) {
        return photo;
    }
    try {
        const QImage picture = PictureDecoder::decode(photo);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(92);
        // The JPEG is returned only when it was written completely. A failed write and a decoder
        // exception both end at the last return, with the original bytes.
        if (writer.write(picture)) {
            return jpeg;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "AI photo left as it came:" << errorText(e);
    }
    return photo;
}

} // namespace

const QString AiUploadHandler::credentialUnavailableMessage = QStringLiteral(
    "The AI Gateway account key is not available on this PC. Ask the operator to enter it again "
    "in AI Gateway settings on the GLIMMORA home screen.");

QCoro::Task<HttpResponse> AiUploadHandler::answer(const EventSession& session, QString eventId,
                                                  QString submissionId, QString styleId,
                                                  std::function<QCoro::Task<QByteArray>()> photo) {
    const auto gatewayStyleId = session.gatewayStyleIds().constFind(styleId);
    if (!session.aiEnabled() || gatewayStyleId == session.gatewayStyleIds().constEnd()) {
        co_return errorJson(400, "UNKNOWN_AI_STYLE",
                            QStringLiteral("The selected AI style is not available."));
    }
    // Held for the whole generation: the operator may attach another gateway meanwhile.
    const std::shared_ptr<AiGatewayClient> client = session.aiGatewayClient();
    const std::shared_ptr<AiGatewayCredentialProvider> provider = session.credentialProvider();
    const QString gatewayStyle = *gatewayStyleId;
    if (!client || !provider) {
        co_return errorJson(503, "AI_GATEWAY_UNAVAILABLE",
                            QStringLiteral("AI generation is not configured on this PC."));
    }

    std::optional<AiGatewayCredential> credential;
    try {
        credential = co_await provider->readAiGatewayCredential();
    } catch (const std::exception& e) {
        qDebug().noquote() << "AI gateway credential unreadable:" << errorText(e);
    }
    if (!credential) {
        co_return errorJson(409, "AI_GATEWAY_CREDENTIAL_UNAVAILABLE", credentialUnavailableMessage);
    }

    const QString generationId = stableAiGenerationId(eventId, submissionId);
    // Named before it is awaited (README, Conventions).
    auto read = photo();
    QByteArray bytes = co_await std::move(read);
    auto convert = [bytes = std::move(bytes)] { return gatewayPhoto(bytes); };
    bytes = co_await runInBackground(std::move(convert));
    AiGenerateRequest request{.deviceIdentifier = credential->deviceIdentifier,
                              .eventId = eventId,
                              .generationId = generationId,
                              .imageBytes = std::move(bytes),
                              .accountKey = credential->accountKey,
                              .styleId = gatewayStyle};
    const AiGatewayResult result = co_await client->generate(std::move(request));

    Json body = Json::object();
    if (const auto* success = std::get_if<AiGatewaySuccess>(&result)) {
        // Megabytes of text to check and copy: done off the server's thread, which meanwhile
        // sends the other devices their answers.
        auto write = [generationId, image = success->imageBase64] {
            return successAnswer(generationId, image);
        };
        std::optional<HttpResponse> fast = co_await runInBackground(std::move(write));
        if (fast) {
            co_return std::move(*fast);
        }
        body["status"] = "ai_generation_complete";
        body["generationId"] = jsonString(generationId);
        body["imageBase64"] = jsonString(success->imageBase64);
        body["resultAvailable"] = true;
        body["message"] = "AI generation completed on Windows.";
        co_return HttpResponse::json(200, body);
    }
    const auto& failure = std::get<AiGatewayFailure>(result);
    body["status"] = "error";
    if (failure.code) {
        body["code"] = jsonString(*failure.code);
    }
    body["failureKind"] = jsonString(aiGatewayFailureKindName(failure.kind));
    body["message"] = jsonString(failure.message);
    body["generationId"] = jsonString(generationId);
    if (failure.status) {
        body["generationStatus"] = jsonString(*failure.status);
    }
    co_return HttpResponse::json(failure.statusCode.value_or(502), body);
}

} // namespace glimmora
