#pragma once

#include "ui/home/ai_gateway_settings_controller.h"
#include "ui/kit/themed_dialog.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QSettings;

namespace glimmora {

class DashboardButton;

class FileDialogs;

// "AI Gateway": where the operator enters the gateway's address and the account key (masked),
// sees whether a key is stored, and removes it. The key itself is never shown again. A thin
// dialog over its controller.
class AiGatewaySettingsDialog : public ThemedDialog {
    Q_OBJECT

public:
    // `apply` attaches a gateway made from the saved settings; `dialogs` picks the certificate.
    AiGatewaySettingsDialog(std::shared_ptr<KeychainCredentialProvider> provider,
                            QSettings& settings,
                            std::function<void(const AiGatewaySettings&)> apply,
                            std::shared_ptr<FileDialogs> dialogs, QWidget* parent = nullptr);

    AiGatewaySettingsController& controller() { return *m_controller; }
    QLineEdit* baseUrlField() const { return m_baseUrl; }
    QLineEdit* certificateField() const { return m_certificate; }
    DashboardButton* browseButton() const { return m_browse; }
    QLineEdit* accountKeyField() const { return m_accountKey; }
    QLabel* keyStateLabel() const { return m_keyState; }
    QLabel* errorLabel() const { return m_error; }
    DashboardButton* saveButton() const { return m_save; }
    DashboardButton* removeKeyButton() const { return m_removeKey; }

private:
    void refresh();
    QCoro::Task<> save();
    QCoro::Task<> chooseCertificate();

    std::shared_ptr<FileDialogs> m_dialogs;
    AiGatewaySettingsController* m_controller;
    QLineEdit* m_baseUrl;
    QLineEdit* m_certificate;
    DashboardButton* m_browse;
    QLineEdit* m_accountKey;
    QLabel* m_keyState;
    QLabel* m_error;
    DashboardButton* m_removeKey;
    DashboardButton* m_cancel;
    DashboardButton* m_save;
};

} // namespace glimmora
