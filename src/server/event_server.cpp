/*
 * Gives the operator application its process-wide server thread and keychain credential provider,
 * both created on first use. The gateway attachment wraps that provider for reading from another
 * thread, then hands the work to the server's thread and waits for its answer. The server is built
 * with the default port and default limits.
 */
#include "server/event_server.h"

#include "ai/cross_thread_credential_provider.h"
#include "server/ai_gateway_attachment.h"

#include <QCoreApplication>

namespace glimmora {

namespace {

// Ends the server's thread when the application object goes.
class ServerThreadOwner : public QObject {
public:
    explicit ServerThreadOwner(QObject* parent)
        : QObject(parent), m_thread(std::make_unique<LocalEventServer>(
                               LocalEventServer::defaultPort, HttpLimits())) {}
    ServerThread& thread() { return m_thread; }

private:
    ServerThread m_thread;
};

} // namespace

ServerThread& eventServerThread() {
    // The owner is a child of the application object, so that object must exist before the first
    // call.
    static ServerThreadOwner* owner = new ServerThreadOwner(QCoreApplication::instance());
    return owner->thread();
}

std::shared_ptr<KeychainCredentialProvider> operatorCredentialProvider() {
    static const auto provider = std::make_shared<KeychainCredentialProvider>();
    return provider;
}

QCoro::Task<QString> attachOperatorAiGateway(AiGatewaySettings settings) {
    auto provider = std::make_shared<CrossThreadCredentialProvider>(operatorCredentialProvider(),
                                                                    QCoreApplication::instance());
    const auto attach = [settings = std::move(settings),
                         provider = std::move(provider)](LocalEventServer& server) {
        return attachAiGateway(server, settings, provider);
    };
    co_return co_await eventServerThread().call(attach);
}

} // namespace glimmora
