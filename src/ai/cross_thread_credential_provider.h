#pragma once

#include "ai/ai_gateway_credential_provider.h"

#include <QPointer>

#include <memory>

class QObject;

namespace glimmora {

// Lets the server's thread read a credential provider that lives on another thread (the
// operator's, where the settings dialog stores and removes the key): every read runs on the
// provider's own thread and the answer comes back to the reader's.
class CrossThreadCredentialProvider : public AiGatewayCredentialProvider {
public:
    // `home` is an object living on the provider's thread, for example the application.
    CrossThreadCredentialProvider(std::shared_ptr<AiGatewayCredentialProvider> provider,
                                  QObject* home);

    QCoro::Task<std::optional<AiGatewayCredential>> readAiGatewayCredential() override;

private:
    std::shared_ptr<AiGatewayCredentialProvider> m_provider;
    QPointer<QObject> m_home;
};

} // namespace glimmora
