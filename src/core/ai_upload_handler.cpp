/*
 * Answers one photo upload by having the AI gateway generate an image and turning the outcome into
 * a JSON response. The checks run from cheap to costly: style, configured gateway, stored
 * credential, then the generation itself, and the first that fails decides the status. Everything
 * needed from the server is fetched before the first co_await, and the other arguments are taken
 * by value so that the coroutine frame owns them while it is suspended.
 */
#include "ai_upload_handler.h"

#include "ai_digests.h"
#include "ai_gateway_client.h"
#include "ai_gateway_credential_provider.h"
#include "app_error.h"
#include "json_values.h"
#include "local_event_server.h"

#include <QDebug>

namespace glimmora {

namespace {

// Shape of the errors found before the gateway is called: status, code and message are present in
// each of them, but no generationId, since none has been made yet.
HttpResponse errorJson(int status, const char* code, const QString& message) {
    Json body = Json::object();
    body["status"] = "error";
    body["code"] = code;
    body["message"] = jsonString(message);
    return HttpResponse::json(status, body);
}

} // namespace

const QString AiUploadHandler::credentialUnavailableMessage = QStringLiteral(
    "The AI Gateway account key is not available on this PC. Ask the operator to enter it again "
    "in AI Gateway settings on the GLIMMORA home screen.");

QCoro::Task<HttpResponse> AiUploadHandler::answer(LocalEventServer& server, QString eventId,
                                                  QString submissionId, QString styleId,
                                                  QByteArray photo) {
    const auto gatewayStyleId = server.gatewayStyleIds().constFind(styleId);
    // Switched-off AI gets the same answer as an unknown style, so the client cannot tell the two
    // apart.
    if (!server.aiEnabled() || gatewayStyleId == server.gatewayStyleIds().constEnd()) {
        co_return errorJson(400, "UNKNOWN_AI_STYLE",
                            QStringLiteral("The selected AI style is not available."));
    }
    // Held for the whole generation: the operator may attach another gateway meanwhile.
    const std::shared_ptr<AiGatewayClient> client = server.aiGatewayClient();
    const std::shared_ptr<AiGatewayCredentialProvider> provider = server.credentialProvider();
    // Copied out here so that nothing after a suspension depends on the iterator still being
    // valid.
    const QString gatewayStyle = *gatewayStyleId;
    if (!client || !provider) {
        co_return errorJson(503, "AI_GATEWAY_UNAVAILABLE",
                            QStringLiteral("AI generation is not configured on this PC."));
    }

    std::optional<AiGatewayCredential> credential;
    // A credential that cannot be read is logged and then treated like one that is absent: both
    // leave the optional empty and give the 409 below.
    try {
        credential = co_await provider->readAiGatewayCredential();
    } catch (const std::exception& e) {
        qDebug().noquote() << "AI gateway credential unreadable:" << errorText(e);
    }
    if (!credential) {
        co_return errorJson(409, "AI_GATEWAY_CREDENTIAL_UNAVAILABLE", credentialUnavailableMessage);
    }

    // Made from the event and submission ids alone, so the style and photo have no part in it. The
    // same id goes to the gateway and into both kinds of answer.
    const QString generationId = stableAiGenerationId(eventId, submissionId);
    // Named before it is awaited: GCC 12 destroys temporaries of a co_await expression twice.
    AiGenerateRequest request{.deviceIdentifier = credential->deviceIdentifier,
                              .eventId = eventId,
                              .generationId = generationId,
                              .imageBytes = photo,
                              .accountKey = credential->accountKey,
                              .styleId = gatewayStyle};
    const AiGatewayResult result = co_await client->generate(std::move(request));

    Json body = Json::object();
    if (const auto* success = std::get_if<AiGatewaySuccess>(&result)) {
        body["status"] = "ai_generation_complete";
        body["generationId"] = jsonString(generationId);
        body["imageBase64"] = jsonString(success->imageBase64);
        body["resultAvailable"] = true;
        body["message"] = "AI generation completed on Windows.";
        co_return HttpResponse::json(200, body);
    }
    const auto& failure = std::get<AiGatewayFailure>(result);
    body["status"] = "error";
    // The code and generationStatus keys are left out, not set to null, when the gateway client
    // supplied no value for them.
    if (failure.code) {
        body["code"] = jsonString(*failure.code);
    }
    body["failureKind"] = jsonString(aiGatewayFailureKindName(failure.kind));
    body["message"] = jsonString(failure.message);
    body["generationId"] = jsonString(generationId);
    if (failure.status) {
        body["generationStatus"] = jsonString(*failure.status);
    }
    // A failure that carries its own HTTP status passes it on; without one the client gets 502.
    co_return HttpResponse::json(failure.statusCode.value_or(502), body);
}

} // namespace glimmora
