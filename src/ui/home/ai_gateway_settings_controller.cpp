/*
 * Checks and saves the gateway settings and hands the account key to the credential provider,
 * suspending while the provider works. save() and removeKey() share the busy flag, so neither
 * starts while the other waits. Changes of state are announced by changed(), after which a view
 * reads the getters again. The controller can be destroyed during a wait, so a QPointer is tested
 * before members are used after one.
 */
#include "ui/home/ai_gateway_settings_controller.h"

#include <QPointer>
#include <QSettings>

namespace glimmora {

// `settings` is kept as a reference and must outlive the controller. m_initial is loaded through
// m_settings, which therefore has to be declared first.
AiGatewaySettingsController::AiGatewaySettingsController(
    std::shared_ptr<KeychainCredentialProvider> provider, QSettings& settings,
    std::function<void(const AiGatewaySettings&)> apply, ChooseFile chooseFile, QObject* parent)
    : QObject(parent), m_provider(std::move(provider)), m_settings(settings),
      m_apply(std::move(apply)), m_chooseFile(std::move(chooseFile)),
      m_initial(AiGatewaySettings::load(m_settings)) {}

QString AiGatewaySettingsController::keyStateText(KeySource source) {
    switch (source) {
    case KeySource::None:
        return QStringLiteral("No account key is stored on this PC.");
    case KeySource::Environment:
        return QStringLiteral("The account key comes from the GLIMMORA_AI_ACCOUNT_KEY "
                              "environment variable.");
    case KeySource::CredentialStore:
        return QStringLiteral("An account key is stored in this PC's credential store.");
    case KeySource::MemoryOnly:
        return QStringLiteral("No credential store is available on this PC: the account key is "
                              "kept in memory only and must be entered again after GLIMMORA "
                              "restarts.");
    }
    return {};
}

QString AiGatewaySettingsController::keyStateText() const {
    return m_keySource ? keyStateText(*m_keySource) : QString();
}

// A key from the environment cannot be removed here. Before the first read m_keySource is empty
// and equals neither place, so the answer is false then too.
bool AiGatewaySettingsController::canRemoveKey() const {
    return !m_busy && m_keySourceCurrent &&
           (m_keySource == KeySource::CredentialStore || m_keySource == KeySource::MemoryOnly);
}

QCoro::Task<> AiGatewaySettingsController::refreshKeyState() {
    const QPointer<AiGatewaySettingsController> self(this);
    const KeySource source = co_await m_provider->accountKeySource();
    if (!self) {
        co_return;
    }
    m_keySource = source;
    m_keySourceCurrent = true;
    emit changed();
}

void AiGatewaySettingsController::setError(const QString& error) {
    m_error = error;
    emit changed();
}

void AiGatewaySettingsController::setBusy(bool busy) {
    m_busy = busy;
    if (busy) {
        // The end of the work does not set this back; only refreshKeyState() does, once it has
        // read the place anew.
        m_keySourceCurrent = false;
    }
    emit changed();
}

QCoro::Task<AiGatewaySettingsController::SaveOutcome>
AiGatewaySettingsController::save(AiGatewaySettings settings, QString accountKey) {
    // No wait lies between this test and setBusy(true), so a second click cannot slip in while the
    // first is being checked. It leaves error() as it was.
    if (m_busy) {
        co_return SaveOutcome::NotSaved;
    }
    // Trimmed before the checks, so the text that is checked is the text that is stored.
    settings.baseUrl = settings.baseUrl.trimmed();
    settings.extraCaCertificateFile = settings.extraCaCertificateFile.trimmed();
    if (const auto problem = AiGatewaySettings::baseUrlProblem(settings.baseUrl)) {
        setError(*problem);
        co_return SaveOutcome::NotSaved;
    }
    if (const auto problem =
            AiGatewaySettings::certificateProblem(settings.extraCaCertificateFile)) {
        setError(*problem);
        co_return SaveOutcome::NotSaved;
    }
    setError({});
    setBusy(true);
    bool memoryOnly = false;
    const QString key = accountKey.trimmed();
    // An empty key means "keep what is stored": the provider is not called and only the settings
    // are saved.
    if (!key.isEmpty()) {
        const QPointer<AiGatewaySettingsController> self(this);
        const auto outcome = co_await m_provider->storeAccountKey(key);
        if (!self) {
            co_return SaveOutcome::NotSaved;
        }
        memoryOnly = outcome.source == KeySource::MemoryOnly;
    }
    // The typed key leaves the screen as soon as it is stored.
    emit accountKeyTaken();
    // Written and applied only after the wait for the key; if the controller is gone by then,
    // neither happens.
    settings.save(m_settings);
    m_apply(settings);
    setBusy(false);
    if (memoryOnly) {
        // Reads the place again so that keyStateText() tells the operator about the memory-only
        // key while the screen is still open.
        co_await refreshKeyState();
        co_return SaveOutcome::SavedForThisRunOnly;
    }
    co_return SaveOutcome::Saved;
}

QCoro::Task<> AiGatewaySettingsController::removeKey() {
    if (m_busy) {
        co_return;
    }
    setBusy(true);
    const QPointer<AiGatewaySettingsController> self(this);
    co_await m_provider->removeAccountKey();
    if (!self) {
        co_return;
    }
    // Busy ends before the new read, yet canRemoveKey() stays false until that read is done,
    // because m_keySourceCurrent is still unset.
    setBusy(false);
    co_await refreshKeyState();
}

QCoro::Task<std::optional<QString>> AiGatewaySettingsController::chooseCertificate() {
    if (!m_chooseFile) {
        co_return std::nullopt;
    }
    std::optional<QString> file =
        co_await m_chooseFile(QStringLiteral("CA certificate"),
                              QStringLiteral("Certificates (*.pem *.crt *.cer);;All files (*)"));
    // An empty path counts as cancelled, so callers have a single case to handle.
    if (file && file->isEmpty()) {
        file.reset();
    }
    co_return file;
}

} // namespace glimmora
