#pragma once

#include "ai/ai_gateway_settings.h"
#include "ai/keychain_credential_provider.h"

#include <QFile>
#include <QList>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// What the AI Gateway settings are tested with: settings in a temporary file, a credential
// provider without a credential store (a key stays in memory) and the settings applied.
class AiGatewaySettingsFixture {
public:
    // Once per run: no variable of the environment stands in for what the tests store.
    static void clearEnvironment() {
        qunsetenv(glimmora::KeychainCredentialProvider::accountKeyVariable);
        qunsetenv(glimmora::AiGatewaySettings::baseUrlVariable);
        qunsetenv(glimmora::AiGatewaySettings::caFileVariable);
    }

    // Before each test: empty settings, no key, nothing applied.
    void reset() {
        m_settings =
            std::make_unique<QSettings>(m_dir.filePath("settings.ini"), QSettings::IniFormat);
        m_settings->clear();
        m_provider = std::make_shared<glimmora::KeychainCredentialProvider>(false);
        m_applied.clear();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QSettings& settings() { return *m_settings; }
    const std::shared_ptr<glimmora::KeychainCredentialProvider>& provider() const {
        return m_provider;
    }
    const QList<glimmora::AiGatewaySettings>& applied() const { return m_applied; }
    std::function<void(const glimmora::AiGatewaySettings&)> apply() {
        return [this](const glimmora::AiGatewaySettings& settings) { m_applied.append(settings); };
    }
    // The settings file as written.
    QByteArray storedSettings() {
        m_settings->sync();
        QFile file(m_settings->fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::shared_ptr<glimmora::KeychainCredentialProvider> m_provider;
    QList<glimmora::AiGatewaySettings> m_applied;
};
