/*
 * Edits a working copy of an event's AI switch and styles and turns it into a saved event. The
 * editing methods refuse while a save runs; otherwise they change the copy and emit changed(). The
 * three public saves meet in saveWith(), which checks the gateway when styles need registering,
 * has the server synchronize them, writes the event and leaves the screen. A refused registration
 * opens the two ways to go on without it. The controller may be destroyed during an await, so the
 * coroutines test a QPointer before touching members again.
 */
#include "ui/ai_setup/ai_image_setup_controller.h"

#include "ai/ai_template_library.h"
#include "base/app_error.h"
#include "base/date_time.h"
#include "event/event_storage.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"

#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <exception>

namespace glimmora {

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

} // namespace

// The switch and styles are read from m_event because the parameter has been moved from by then;
// this relies on m_event being declared before them.
AiImageSetupController::AiImageSetupController(EventModel event, AiSetupServices services,
                                               Mode mode, QObject* parent)
    : QObject(parent), m_event(std::move(event)), m_services(std::move(services)), m_mode(mode),
      m_enabled(m_event.ai().enabled()), m_styles(m_event.ai().styles()) {
    Q_ASSERT(m_services.server);
}

AiImageSetupController::~AiImageSetupController() = default;

bool AiImageSetupController::canSwitchAi() const {
    return canEdit() && !m_styles.isEmpty();
}

bool AiImageSetupController::canGoBack() const {
    return m_mode == Mode::Editing && !m_saving;
}

bool AiImageSetupController::isTemplateAdded(const QString& templateId) const {
    return std::any_of(m_styles.begin(), m_styles.end(), [&templateId](const EventAiStyle& style) {
        return style.templateId() == templateId;
    });
}

QString AiImageSetupController::aiGatewayWarningText() {
    return QStringLiteral("AI is on, but no AI Gateway is set up on this PC: guests are offered "
                          "no AI styles until it is, and custom or edited styles are kept "
                          "unregistered.");
}

QString AiImageSetupController::noGatewayProblemText(const QStringList& styleNames) {
    QStringList quoted;
    for (const QString& name : styleNames) {
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    }
    // Both values go into one arg() call, so a style name that itself contains "%2" is not
    // substituted again. Styles Neon and Retro read as "Neon", "Retro" and "them"; a single one
    // reads as "it".
    return QStringLiteral("No AI Gateway is set up on this PC, so %1 cannot be registered yet. "
                          "Save without registering and a later SAVE registers %2 once the "
                          "gateway is set up, or continue without AI.")
        .arg(quoted.join(QStringLiteral(", ")),
             styleNames.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

// Emits changed() only when the answer differs from the last one known, so repeated checks do not
// refresh the screen for nothing.
QCoro::Task<> AiImageSetupController::checkAiGateway() {
    const QPointer<AiImageSetupController> self(this);
    auto call =
        m_services.server->call([](LocalEventServer& server) { return server.checkAiGateway(); });
    const bool missing = !co_await std::move(call);
    if (self && missing != m_aiGatewayMissing) {
        m_aiGatewayMissing = missing;
        emit changed();
    }
}

QCoro::Task<> AiImageSetupController::openAiGatewaySettings() {
    if (!m_services.openAiGatewaySettings) {
        co_return;
    }
    const QPointer<AiImageSetupController> self(this);
    co_await m_services.openAiGatewaySettings();
    // The settings may have stayed open longer than this screen, in which case there is nothing
    // left to check for.
    if (self) {
        co_await checkAiGateway();
    }
}

// Returns -1 for an unknown id, which the editing methods take as a refusal and newStyleId() as a
// free id.
int AiImageSetupController::indexOf(const QString& styleId) const {
    for (int i = 0; i < m_styles.size(); ++i) {
        if (m_styles.at(i).id() == styleId) {
            return i;
        }
    }
    return -1;
}

bool AiImageSetupController::setAiEnabled(bool enabled) {
    if (!canSwitchAi() || enabled == m_enabled) {
        return false;
    }
    m_enabled = enabled;
    emit changed();
    return true;
}

void AiImageSetupController::append(EventAiStyle style) {
    m_styles.append(std::move(style));
    // A first style is meant to be used: adding switches AI on.
    m_enabled = true;
    emit changed();
}

// A template can be in the list once. Its title and prompt are copied into the style, so edits
// there leave the library alone, while the template id stays as the link that isTemplateAdded()
// and needsSync() look up.
bool AiImageSetupController::addTemplate(const QString& templateId) {
    const AiTemplateDefinition* found = AiTemplateLibrary::findTemplate(templateId);
    if (!canEdit() || !found || isTemplateAdded(templateId)) {
        return false;
    }
    append(EventAiStyle(EventAiStyle::Fields{.id = newStyleId(),
                                             .name = found->title,
                                             .prompt = found->prompt,
                                             .templateId = found->id,
                                             .enabled = true}));
    return true;
}

// Stores the trimmed texts, the same ones editorError() measures, so surrounding spaces never
// count against the limits.
bool AiImageSetupController::addCustomStyle(const QString& name, const QString& prompt) {
    if (!canEdit() || editorError(name, prompt)) {
        return false;
    }
    append(EventAiStyle(EventAiStyle::Fields{
        .id = newStyleId(), .name = name.trimmed(), .prompt = prompt.trimmed(), .enabled = true}));
    return true;
}

bool AiImageSetupController::editStyle(const QString& styleId, const QString& name,
                                       const QString& prompt) {
    const int index = indexOf(styleId);
    if (!canEdit() || index < 0 || editorError(name, prompt)) {
        return false;
    }
    // Cleared even when nothing changed: the next save registers the style again.
    m_styles[index] = m_styles.at(index).copyWith(
        {.name = name.trimmed(), .prompt = prompt.trimmed(), .clearGatewayRegistration = true});
    emit changed();
    return true;
}

bool AiImageSetupController::setStyleEnabled(const QString& styleId, bool enabled) {
    const int index = indexOf(styleId);
    if (!canEdit() || index < 0 || m_styles.at(index).enabled() == enabled) {
        return false;
    }
    m_styles[index] = m_styles.at(index).copyWith({.enabled = enabled});
    emit changed();
    return true;
}

bool AiImageSetupController::deleteStyle(const QString& styleId) {
    const int index = indexOf(styleId);
    if (!canEdit() || index < 0) {
        return false;
    }
    m_styles.removeAt(index);
    // With no style left AI goes off, since canSwitchAi() would then refuse to let the operator
    // turn it off.
    if (m_styles.isEmpty()) {
        m_enabled = false;
    }
    emit changed();
    return true;
}

std::optional<QString> AiImageSetupController::editorError(const QString& name,
                                                           const QString& prompt) {
    const QString trimmedName = name.trimmed();
    const QString trimmedPrompt = prompt.trimmed();
    if (trimmedName.isEmpty() || trimmedPrompt.isEmpty()) {
        return QStringLiteral("Style name and prompt are both required.");
    }
    // QString's size counts UTF-16 code units, as the limits do.
    if (trimmedName.size() > maxNameLength || trimmedPrompt.size() > maxPromptLength) {
        return QStringLiteral("Style name must be at most 120 characters and prompt at most 4000 "
                              "characters.");
    }
    return std::nullopt;
}

// A style whose prompt still matches its template needs no registration, whatever its reference
// holds. Any other style needs one until it has a non-empty reference: a template style with a
// changed prompt and no reference gives true, and false once a reference is set.
bool AiImageSetupController::needsSync(const EventAiStyle& style) {
    const AiTemplateDefinition* found = AiTemplateLibrary::findTemplate(style.templateId());
    if (found && AiTemplateLibrary::promptMatchesTemplate(*found, style.prompt())) {
        return false;
    }
    // An empty reference, as a hand-edited file may hold, is no registration.
    const std::optional<QString>& reference = style.gatewayStyleRef();
    return !reference || reference->isEmpty();
}

QString AiImageSetupController::styleLabel(const EventAiStyle& style) {
    const bool fromTemplate = style.templateId().has_value();
    if (needsSync(style)) {
        return (fromTemplate ? QStringLiteral("EDITED TEMPLATE") : QStringLiteral("CUSTOM STYLE")) +
               separator + QStringLiteral("SYNC REQUIRED");
    }
    // The + binds tighter than the conditional, so only the custom style gets the SYNCED suffix.
    return fromTemplate ? QStringLiteral("BUILT-IN TEMPLATE")
                        : QStringLiteral("CUSTOM STYLE") + separator + QStringLiteral("SYNCED");
}

QString AiImageSetupController::newStyleId() const {
    for (;;) {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        // The random part separates ids made within the same microsecond; should one still be
        // taken, the loop draws again.
        const QString id =
            QStringLiteral("ai_%1_%2").arg(micros).arg(QRandomGenerator::global()->bounded(10000));
        if (indexOf(id) < 0) {
            return id;
        }
    }
}

// Disabled styles are left out, so they alone never make a save stop for a missing gateway.
QStringList AiImageSetupController::stylesToRegister() const {
    QStringList names;
    for (const EventAiStyle& style : m_styles) {
        if (style.enabled() && needsSync(style)) {
            names.append(style.name());
        }
    }
    return names;
}

QCoro::Task<bool> AiImageSetupController::save() {
    return saveWith(m_enabled, true);
}

QCoro::Task<bool> AiImageSetupController::saveUnregistered() {
    if (!canGoOnWithoutRegistering()) {
        co_return false;
    }
    co_return co_await saveWith(m_enabled, false);
}

QCoro::Task<bool> AiImageSetupController::continueWithoutAi() {
    if (!canGoOnWithoutRegistering()) {
        co_return false;
    }
    // Set before saving so the screen shows AI off at once; it stays off if the save then fails.
    m_enabled = false;
    co_return co_await saveWith(false, false);
}

// Runs in a fixed order: gateway check, synchronization, then the write, so the event on disk
// holds the settings the server returned. A failure at any step skips the rest, unlocks the screen
// and leaves m_event as it was.
QCoro::Task<bool> AiImageSetupController::saveWith(bool enabled, bool registerStyles) {
    if (m_saving) {
        co_return false;
    }
    const QPointer<AiImageSetupController> self(this);
    // Set before the first co_await, so a second save started meanwhile returns false at the top.
    m_saving = true;
    m_saveProblem.clear();
    m_registrationRefused = false;
    emit changed();
    const EventAiSettings settings(enabled, m_styles);
    EventModel saved = m_event.copyWith({.updatedAt = DateTime::nowLocal(), .ai = settings});
    const QString eventId = saved.eventId();
    // Empty when AI is off or registration is skipped, which bypasses the gateway check.
    // Synchronization below depends on registerStyles alone, so a plain save with AI off still
    // runs it.
    const QStringList unregistered = enabled && registerStyles ? stylesToRegister() : QStringList();
    // Kept apart from the screen, which may be gone when the calls return.
    ServerThread* server = m_services.server;
    // Tells the catch block which phase failed. An exception while it is true lets the operator go
    // on without registering; one from the write does not, as skipping registration would not help
    // there.
    bool registering = registerStyles;
    try {
        if (!unregistered.isEmpty()) {
            auto check = server->call(
                [](LocalEventServer& eventServer) { return eventServer.checkAiGateway(); });
            const bool ready = co_await std::move(check);
            if (!ready) {
                if (self) {
                    m_saving = false;
                    m_aiGatewayMissing = true;
                    m_registrationRefused = true;
                    m_saveProblem = noGatewayProblemText(unregistered);
                    emit changed();
                }
                co_return false;
            }
        }
        if (registerStyles) {
            // Captures copies, because the lambda runs on the server's thread and may outlive this
            // screen.
            auto synchronize = [settings, eventId](LocalEventServer& eventServer) {
                return eventServer.synchronizeAiStyles(settings, eventId);
            };
            auto call = server->call(std::move(synchronize));
            const EventAiSettings synchronized = co_await std::move(call);
            saved = saved.copyWith({.ai = synchronized});
        }
        registering = false;
        auto write = EventStorage::saveEvent(saved);
        co_await std::move(write);
    } catch (const std::exception& e) {
        if (self) {
            m_saving = false;
            m_registrationRefused = registering;
            m_saveProblem = QStringLiteral("Could not save AI setup: ") + errorText(e);
            emit changed();
        }
        co_return false;
    }
    // The event is already written, so the result is true even though nobody is left to notify.
    if (!self) {
        co_return true;
    }
    // The saving flag stays: the screen is leaving.
    m_event = saved;
    if (m_mode == Mode::Creating) {
        if (m_services.continueToDashboard) {
            m_services.continueToDashboard(saved);
        }
    } else {
        emit finished(saved);
    }
    co_return true;
}

bool AiImageSetupController::goBack() {
    if (!canGoBack()) {
        return false;
    }
    // An empty value tells the listener that nothing was saved; the working copy is simply
    // dropped.
    emit finished(std::nullopt);
    return true;
}

} // namespace glimmora
