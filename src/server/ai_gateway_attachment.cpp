/*
 * Makes a client from the settings and gives it to the server along with the credential provider.
 * The server is configured even after a problem, which is logged and returned to the caller.
 */
#include "server/ai_gateway_attachment.h"

#include "ai/ai_gateway_client.h"
#include "ai/ai_gateway_credential_provider.h"
#include "server/local_event_server.h"

#include <QDebug>

namespace glimmora {

QString attachAiGateway(LocalEventServer& server, const AiGatewaySettings& settings,
                        std::shared_ptr<AiGatewayCredentialProvider> provider) {
    QString problem;
    std::shared_ptr<AiGatewayClient> client = settings.makeClient(&problem);
    if (!problem.isEmpty()) {
        qDebug().noquote() << "AI gateway not attached:" << problem;
    }
    server.configureAiGateway(std::move(client), std::move(provider));
    return problem;
}

} // namespace glimmora
