/*
 * Turns one uploaded photo into the HTTP answer carrying its generated picture. The style, the
 * gateway client and provider, and the credential are checked in that order, each with its own
 * error answer, before the photo is touched. The photo is then converted in the background and
 * sent, and the result becomes a success or failure body. The session is read only before the
 * first co_await; later steps work on copies and shared pointers held by the coroutine.
 */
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

#include <algorithm>

namespace glimmora {

namespace {

HttpResponse errorJson(int status, const char* code, const QString& message) {
    Json body = Json::object();
    body["status"] = "error";
    body["code"] = code;
    body["message"] = jsonString(message);
    return HttpResponse::json(status, body);
}

// Checks the alphabet only, not the length or where "=" stands: enough to know that no character
// needs JSON escaping. An empty text passes.
bool isBase64Text(const QByteArray& text) {
    return std::all_of(text.cbegin(), text.cend(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/' || c == '=';
    });
}

// The success answer written directly: the picture is megabytes of base64, which needs no
// escaping, so it is copied once instead of going through a JSON document. Nothing when the
// text holds anything else.
std::optional<HttpResponse> successAnswer(const QString& generationId, const QString& image) {
    // Characters outside Latin-1 are lost or become "?" here. The size comparison catches the
    // first case, the alphabet check the second, so altered text is never sent.
    const QByteArray bytes = image.toLatin1();
    if (bytes.size() != image.size() || !isBase64Text(bytes)) {
        return std::nullopt;
    }
    HttpResponse response = HttpResponse::json(200, Json::object());
    // The body made by json() is replaced while the rest of that response is kept. dumpJson puts
    // the quotes around the generation id itself, so the literals have none there; the picture's
    // quotes are written by hand.
    response.body = R"({"status":"ai_generation_complete","generationId":)" +
                    dumpJson(jsonString(generationId)) + R"(,"imageBase64":")" + bytes +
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
                                                  QByteArray photo) {
    // The device's style id is only a key here; the gateway is sent the value stored under it. A
    // style missing from the map gets the same 400 as AI being switched off.
    const auto gatewayStyleId = session.gatewayStyleIds().constFind(styleId);
    if (!session.aiEnabled() || gatewayStyleId == session.gatewayStyleIds().constEnd()) {
        co_return errorJson(400, "UNKNOWN_AI_STYLE",
                            QStringLiteral("The selected AI style is not available."));
    }
    // Held for the whole generation: the operator may attach another gateway meanwhile.
    const std::shared_ptr<AiGatewayClient> client = session.aiGatewayClient();
    const std::shared_ptr<AiGatewayCredentialProvider> provider = session.credentialProvider();
    // Copied before the first co_await, because the iterator points into the session's map, which
    // may change while this coroutine is suspended.
    const QString gatewayStyle = *gatewayStyleId;
    if (!client || !provider) {
        co_return errorJson(503, "AI_GATEWAY_UNAVAILABLE",
                            QStringLiteral("AI generation is not configured on this PC."));
    }

    // Stays empty both when the provider has no credential and when reading throws, so both cases
    // give the 409 below; only the exception is logged.
    std::optional<AiGatewayCredential> credential;
    try {
        credential = co_await provider->readAiGatewayCredential();
    } catch (const std::exception& e) {
        qDebug().noquote() << "AI gateway credential unreadable:" << errorText(e);
    }
    if (!credential) {
        co_return errorJson(409, "AI_GATEWAY_CREDENTIAL_UNAVAILABLE", credentialUnavailableMessage);
    }

    // Made from the event and submission ids alone, not from the photo or style. Success and
    // gateway failure answers both carry it.
    const QString generationId = stableAiGenerationId(eventId, submissionId);
    // Named before it is awaited: GCC 12 destroys temporaries of a co_await expression twice.
    auto convert = [bytes = std::move(photo)] { return gatewayPhoto(bytes); };
    // The photo was moved into the lambda, so it holds nothing useful until this assignment gives
    // it the converted or unchanged bytes.
    photo = co_await runInBackground(std::move(convert));
    AiGenerateRequest request{.deviceIdentifier = credential->deviceIdentifier,
                              .eventId = eventId,
                              .generationId = generationId,
                              .imageBytes = photo,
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
        // Reached when the text is not plain base64. The fields are the same as in successAnswer,
        // but the JSON writer does the escaping; a field changed in one place must be changed in
        // the other.
        body["status"] = "ai_generation_complete";
        body["generationId"] = jsonString(generationId);
        body["imageBase64"] = jsonString(success->imageBase64);
        body["resultAvailable"] = true;
        body["message"] = "AI generation completed on Windows.";
        co_return HttpResponse::json(200, body);
    }
    const auto& failure = std::get<AiGatewayFailure>(result);
    body["status"] = "error";
    // The code and generationStatus fields are left out, not sent empty, when the failure has
    // none.
    if (failure.code) {
        body["code"] = jsonString(*failure.code);
    }
    body["failureKind"] = jsonString(aiGatewayFailureKindName(failure.kind));
    body["message"] = jsonString(failure.message);
    body["generationId"] = jsonString(generationId);
    if (failure.status) {
        body["generationStatus"] = jsonString(*failure.status);
    }
    // A status code in the failure is passed on to the device, so 429 stays 429; a failure without
    // one becomes 502.
    co_return HttpResponse::json(failure.statusCode.value_or(502), body);
}

} // namespace glimmora
