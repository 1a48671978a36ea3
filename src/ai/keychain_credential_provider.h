#pragma once

#include "ai/ai_gateway_credential_provider.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace glimmora {

// The gateway credential of this PC. The device identifier is derived from the machine id (not
// a secret). The account key is a secret: kept in the operating system's credential store, never
// in a settings file, a log or on screen. `GLIMMORA_AI_ACCOUNT_KEY` may supply it for headless
// and test runs. Where no credential store is available the key is kept in memory only.
class KeychainCredentialProvider : public AiGatewayCredentialProvider {
public:
    static constexpr const char* accountKeyVariable = "GLIMMORA_AI_ACCOUNT_KEY";
    static constexpr const char* serviceName = "GLIMMORA AI Gateway";

    // Where the key the gateway gets comes from.
    enum class KeySource { None, Environment, CredentialStore, MemoryOnly };

    // `useCredentialStore` false keeps every key in memory (tests, and PCs without a store).
    explicit KeychainCredentialProvider(bool useCredentialStore = true);

    QCoro::Task<std::optional<AiGatewayCredential>> readAiGatewayCredential() override;

    // Stores the key; where the store refuses, keeps it in memory and says why in `problem`.
    struct StoreOutcome {
        KeySource source = KeySource::None;
        QString problem;
    };
    QCoro::Task<StoreOutcome> storeAccountKey(QString accountKey);
    QCoro::Task<> removeAccountKey();
    QCoro::Task<KeySource> accountKeySource();

    // The same on every run on this PC; 32 hexadecimal digits after "glimmora-pc-".
    static QString deviceIdentifier();

private:
    // The stored key, or nothing; `problem` says why the store could not be read.
    QCoro::Task<std::optional<QString>> readStoredKey(QString* problem);

    bool m_useCredentialStore;
    std::optional<QString> m_memoryKey;
    bool m_storeFailed = false;
};

} // namespace glimmora
