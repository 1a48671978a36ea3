#include "ui/home/ai_gateway_settings_dialog.h"

#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

namespace glimmora {

namespace {

QLabel* note(const QString& text, QRgb color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    PageChrome::setTextColor(label, color);
    return label;
}

} // namespace

AiGatewaySettingsDialog::AiGatewaySettingsDialog(
    std::shared_ptr<KeychainCredentialProvider> provider, QSettings& settings,
    std::function<void(const AiGatewaySettings&)> apply, QWidget* parent)
    : ThemedDialog(parent), m_provider(std::move(provider)), m_settings(settings),
      m_apply(std::move(apply)) {
    setWindowTitle(QStringLiteral("AI Gateway"));
    setObjectName(QStringLiteral("aiGatewaySettingsDialog"));
    setMinimumWidth(560);
    const AiGatewaySettings current = AiGatewaySettings::load(m_settings);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 20);
    root->setSpacing(14);
    auto* title = note(QStringLiteral("AI Gateway"), Theme::textPrimary, this);
    title->setFont(Theme::font(20, QFont::Bold));
    root->addWidget(title);
    root->addWidget(note(QStringLiteral("Guest photos that ask for an AI style go to this "
                                        "gateway. Without an address, AI styles are off and "
                                        "everything else works as usual."),
                         Theme::textMuted, this));

    auto* form = new QFormLayout();
    form->setSpacing(10);
    m_baseUrl = new QLineEdit(current.baseUrl, this);
    m_baseUrl->setObjectName(QStringLiteral("baseUrlField"));
    m_baseUrl->setPlaceholderText(QStringLiteral("https://gateway.example.com"));
    form->addRow(QStringLiteral("Gateway address"), m_baseUrl);

    auto* certificateRow = new QHBoxLayout();
    m_certificate = new QLineEdit(current.extraCaCertificateFile, this);
    m_certificate->setObjectName(QStringLiteral("certificateField"));
    m_certificate->setPlaceholderText(QStringLiteral("Only for a private or development gateway"));
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("CA certificate"), QString(),
            QStringLiteral("Certificates (*.pem *.crt *.cer);;All files (*)"));
        if (!file.isEmpty()) {
            m_certificate->setText(file);
        }
    });
    certificateRow->addWidget(m_certificate, 1);
    certificateRow->addWidget(browse);
    form->addRow(QStringLiteral("Extra CA certificate"), certificateRow);

    m_accountKey = new QLineEdit(this);
    m_accountKey->setObjectName(QStringLiteral("accountKeyField"));
    m_accountKey->setEchoMode(QLineEdit::Password);
    m_accountKey->setPlaceholderText(QStringLiteral("Enter a new account key"));
    form->addRow(QStringLiteral("Account key"), m_accountKey);
    root->addLayout(form);

    m_keyState = note(QString(), Theme::textMuted, this);
    m_keyState->setObjectName(QStringLiteral("keyStateLabel"));
    root->addWidget(m_keyState);
    m_removeKey = new QPushButton(QStringLiteral("Remove Key"), this);
    m_removeKey->setObjectName(QStringLiteral("removeKeyButton"));
    m_removeKey->setEnabled(false);

    m_error = note(QString(), Theme::error, this);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_error->hide();
    root->addWidget(m_error);

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(m_removeKey);
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    root->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { QCoro::connect(save(), this, [] {}); });
    connect(m_removeKey, &QPushButton::clicked, this,
            [this] { QCoro::connect(removeKey(), this, [] {}); });
    QCoro::connect(refreshKeyState(), this, [] {});
}

QString AiGatewaySettingsDialog::keyStateText(KeychainCredentialProvider::KeySource source) {
    using Source = KeychainCredentialProvider::KeySource;
    switch (source) {
    case Source::None:
        return QStringLiteral("No account key is stored on this PC.");
    case Source::Environment:
        return QStringLiteral("The account key comes from the GLIMMORA_AI_ACCOUNT_KEY "
                              "environment variable.");
    case Source::CredentialStore:
        return QStringLiteral("An account key is stored in this PC's credential store.");
    case Source::MemoryOnly:
        return QStringLiteral("No credential store is available on this PC: the account key is "
                              "kept in memory only and must be entered again after GLIMMORA "
                              "restarts.");
    }
    return {};
}

QCoro::Task<> AiGatewaySettingsDialog::refreshKeyState() {
    const QPointer<AiGatewaySettingsDialog> shown(this);
    const auto source = co_await m_provider->accountKeySource();
    if (!shown) {
        co_return;
    }
    m_keyState->setText(keyStateText(source));
    m_removeKey->setEnabled(!m_busy &&
                            (source == KeychainCredentialProvider::KeySource::CredentialStore ||
                             source == KeychainCredentialProvider::KeySource::MemoryOnly));
}

void AiGatewaySettingsDialog::showError(const QString& message) {
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    // Grows with the error line instead of squeezing the fields.
    adjustSize();
}

void AiGatewaySettingsDialog::setBusy(bool busy) {
    m_busy = busy;
    m_save->setEnabled(!busy);
    m_removeKey->setEnabled(!busy && m_removeKey->isEnabled());
}

QCoro::Task<> AiGatewaySettingsDialog::save() {
    if (m_busy) {
        co_return;
    }
    const AiGatewaySettings settings{m_baseUrl->text().trimmed(), m_certificate->text().trimmed()};
    if (const auto problem = AiGatewaySettings::baseUrlProblem(settings.baseUrl)) {
        showError(*problem);
        co_return;
    }
    if (const auto problem =
            AiGatewaySettings::certificateProblem(settings.extraCaCertificateFile)) {
        showError(*problem);
        co_return;
    }
    showError({});
    setBusy(true);
    bool memoryOnly = false;
    const QString key = m_accountKey->text().trimmed();
    if (!key.isEmpty()) {
        const QPointer<AiGatewaySettingsDialog> shown(this);
        const auto outcome = co_await m_provider->storeAccountKey(key);
        if (!shown) {
            co_return;
        }
        memoryOnly = outcome.source == KeychainCredentialProvider::KeySource::MemoryOnly;
    }
    // The typed key leaves the screen as soon as it is stored.
    m_accountKey->clear();
    settings.save(m_settings);
    m_apply(settings);
    setBusy(false);
    if (memoryOnly) {
        // Stay open so the operator reads that the key will not survive a restart.
        co_await refreshKeyState();
        m_cancel->setText(QStringLiteral("Close"));
        co_return;
    }
    accept();
}

QCoro::Task<> AiGatewaySettingsDialog::removeKey() {
    if (m_busy) {
        co_return;
    }
    setBusy(true);
    const QPointer<AiGatewaySettingsDialog> shown(this);
    co_await m_provider->removeAccountKey();
    if (!shown) {
        co_return;
    }
    setBusy(false);
    co_await refreshKeyState();
}

} // namespace glimmora
