#include "ai/cross_thread_credential_provider.h"

#include "base/thread_hop.h"

#include <QObject>

namespace glimmora {

namespace {

using Answer = std::optional<AiGatewayCredential>;

} // namespace

CrossThreadCredentialProvider::CrossThreadCredentialProvider(
    std::shared_ptr<AiGatewayCredentialProvider> provider, QObject* home)
    : m_provider(std::move(provider)), m_home(home) {}

QCoro::Task<Answer> CrossThreadCredentialProvider::readAiGatewayCredential() {
    QObject* home = m_home.data();
    if (!home) {
        co_return std::nullopt;
    }
    // Runs on the provider's thread. A provider that fails, or a read that never ran because
    // the provider's thread was ending, has no credential to give.
    auto read = [provider = m_provider] { return provider->readAiGatewayCredential(); };
    try {
        QCoro::Task<Answer> answer = runOnThreadOf(home, std::move(read));
        co_return co_await std::move(answer);
    } catch (...) {
    }
    co_return std::nullopt;
}

} // namespace glimmora
