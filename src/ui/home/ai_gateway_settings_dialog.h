#pragma once

#include "ai/ai_gateway_settings.h"
#include "ai/keychain_credential_provider.h"
#include "ui/kit/themed_dialog.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;

namespace glimmora {

// "AI Gateway": where the operator enters the gateway's address and the account key (masked),
// sees whether a key is stored, and removes it. The key itself is never shown again.
class AiGatewaySettingsDialog : public ThemedDialog {
    Q_OBJECT

public:
    // `apply` attaches a gateway made from the saved settings.
    AiGatewaySettingsDialog(std::shared_ptr<KeychainCredentialProvider> provider,
                            QSettings& settings,
                            std::function<void(const AiGatewaySettings&)> apply,
                            QWidget* parent = nullptr);

    QLineEdit* baseUrlField() const { return m_baseUrl; }
    QLineEdit* certificateField() const { return m_certificate; }
    QLineEdit* accountKeyField() const { return m_accountKey; }
    QLabel* keyStateLabel() const { return m_keyState; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* removeKeyButton() const { return m_removeKey; }
    // True while a save or a removal talks to the credential store.
    bool busy() const { return m_busy; }

    static QString keyStateText(KeychainCredentialProvider::KeySource source);

private:
    QCoro::Task<> refreshKeyState();
    QCoro::Task<> save();
    QCoro::Task<> removeKey();
    void showError(const QString& message);
    void setBusy(bool busy);

    std::shared_ptr<KeychainCredentialProvider> m_provider;
    QSettings& m_settings;
    std::function<void(const AiGatewaySettings&)> m_apply;
    QLineEdit* m_baseUrl;
    QLineEdit* m_certificate;
    QLineEdit* m_accountKey;
    QLabel* m_keyState;
    QLabel* m_error;
    QPushButton* m_removeKey;
    QPushButton* m_cancel;
    QPushButton* m_save;
    bool m_busy = false;
};

} // namespace glimmora
