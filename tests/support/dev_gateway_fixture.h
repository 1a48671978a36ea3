#pragma once

#include "ai/ai_gateway_client.h"
#include "ai/ai_gateway_credential_provider.h"
#include "dev_gateway.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <memory>

namespace glimmora::test {

// Hands out a fixed credential, or none; counts how often it was asked.
class FixedCredentialProvider : public AiGatewayCredentialProvider {
public:
    explicit FixedCredentialProvider(std::optional<AiGatewayCredential> credential)
        : credential(std::move(credential)) {}

    QCoro::Task<std::optional<AiGatewayCredential>> readAiGatewayCredential() override {
        ++reads;
        // A copy: the member itself must survive the coroutine's return.
        std::optional<AiGatewayCredential> copy = credential;
        co_return copy;
    }

    std::optional<AiGatewayCredential> credential;
    int reads = 0;
};

inline QByteArray readCertificateFile(const char* path) {
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The development gateway on a free loopback port with the build's self-signed certificate, and
// clients that trust that certificate as an extra CA.
struct DevGatewayFixture {
    static constexpr const char* accountKey = "test-account-key";

    std::unique_ptr<DevGateway> gateway;

    bool start() {
        const QSslCertificate certificate(readCertificateFile(GLIMMORA_TEST_CERT), QSsl::Pem);
        const QSslKey key(readCertificateFile(GLIMMORA_TEST_KEY), QSsl::Ec, QSsl::Pem);
        if (certificate.isNull() || key.isNull()) {
            return false;
        }
        gateway = std::make_unique<DevGateway>(certificate, key, QString::fromLatin1(accountKey));
        return gateway->listen(0);
    }

    static QList<QSslCertificate> trusted() {
        return QSslCertificate::fromPath(QString::fromUtf8(GLIMMORA_TEST_CERT));
    }

    static std::shared_ptr<FixedCredentialProvider> credentials() {
        return std::make_shared<FixedCredentialProvider>(
            AiGatewayCredential{QStringLiteral("pc-test"), QString::fromLatin1(accountKey)});
    }

    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(gateway->port())); }

    // Generous limits for a loaded machine unless a test shortens one on purpose.
    std::shared_ptr<AiGatewayClient> client(AiGatewayTimeouts timeouts = {
                                                std::chrono::seconds(60), std::chrono::seconds(60),
                                                std::chrono::seconds(60)}) const {
        return std::make_shared<AiGatewayClient>(url(), timeouts, trusted());
    }
};

} // namespace glimmora::test
