#pragma once

#include "ai/ai_gateway_settings.h"
#include "ai/keychain_credential_provider.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace glimmora {

// The AI Gateway settings without widgets: the stored address and certificate to start from,
// where the account key is kept, and the save and the key's removal, each awaited against the
// credential store. The key goes to the credential store only, never to the settings.
class AiGatewaySettingsController : public QObject {
    Q_OBJECT

public:
    using KeySource = KeychainCredentialProvider::KeySource;
    // The operator's choice of a file: `filter` as QFileDialog's; nothing when cancelled.
    using ChooseFile =
        std::function<QCoro::Task<std::optional<QString>>(QString title, QString filter)>;

    enum class SaveOutcome {
        // Refused (the reason is `error()`) or asked again while busy.
        NotSaved,
        Saved,
        // Saved, but the key lives in memory only: the operator must read that it will not
        // survive a restart.
        SavedForThisRunOnly,
    };

    // `apply` attaches a gateway made from the saved settings.
    AiGatewaySettingsController(std::shared_ptr<KeychainCredentialProvider> provider,
                                QSettings& settings,
                                std::function<void(const AiGatewaySettings&)> apply,
                                ChooseFile chooseFile, QObject* parent = nullptr);

    // The settings as stored when the controller was made.
    const AiGatewaySettings& initial() const { return m_initial; }
    // True while a save or a removal talks to the credential store.
    bool isBusy() const { return m_busy; }
    // Why the last save was refused; empty otherwise.
    const QString& error() const { return m_error; }
    // Where the key comes from, as last read; nothing before the first read.
    const std::optional<KeySource>& keySource() const { return m_keySource; }
    QString keyStateText() const;
    // A stored key can be removed once its place is known again after a change.
    bool canRemoveKey() const;

    static QString keyStateText(KeySource source);

    QCoro::Task<> refreshKeyState();
    // Checks the settings, stores a given key (spaces around it do not count), saves and
    // applies the settings.
    QCoro::Task<SaveOutcome> save(AiGatewaySettings settings, QString accountKey);
    QCoro::Task<> removeKey();
    // The extra CA certificate the operator picks; nothing when cancelled.
    QCoro::Task<std::optional<QString>> chooseCertificate();

signals:
    void changed();
    // A typed key has left for the credential store (or there was none): the screen clears it.
    void accountKeyTaken();

private:
    void setError(const QString& error);
    void setBusy(bool busy);

    std::shared_ptr<KeychainCredentialProvider> m_provider;
    QSettings& m_settings;
    std::function<void(const AiGatewaySettings&)> m_apply;
    ChooseFile m_chooseFile;
    AiGatewaySettings m_initial;
    QString m_error;
    std::optional<KeySource> m_keySource;
    // False from the start of a change to the key until its place is read again.
    bool m_keySourceCurrent = false;
    bool m_busy = false;
};

} // namespace glimmora
