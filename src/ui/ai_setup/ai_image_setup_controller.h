#pragma once

#include "event/event_model.h"
#include "ui/ai_setup/ai_setup_services.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace glimmora {

// The AI setup screen's state and sequences, without widgets: the event's AI switch, a working
// copy of its styles, the editor's checks and the save, which registers the styles on the
// server's thread and then writes the event. Nothing reaches the event before a save.
class AiImageSetupController : public QObject {
    Q_OBJECT

public:
    enum class Mode {
        // Opened from the dashboard: leaving hands back the saved event or nothing.
        Editing,
        // The last step of creating an event: the only screen, a save continues to the dashboard.
        Creating,
    };

    // Counted in UTF-16 code units.
    static constexpr int maxNameLength = 120;
    static constexpr int maxPromptLength = 4000;

    AiImageSetupController(EventModel event, AiSetupServices services, Mode mode,
                           QObject* parent = nullptr);
    ~AiImageSetupController() override;

    const EventModel& event() const { return m_event; }
    Mode mode() const { return m_mode; }
    bool aiEnabled() const { return m_enabled; }
    const QList<EventAiStyle>& styles() const { return m_styles; }
    bool isSaving() const { return m_saving; }
    // The operator may change the working copy: not while a save runs.
    bool canEdit() const { return !m_saving; }
    // The AI switch works only with at least one style.
    bool canSwitchAi() const;
    // Back (and Escape) leave only an edit from the dashboard, and never during a save.
    bool canGoBack() const;
    // Whether a style of the working list was made from the template.
    bool isTemplateAdded(const QString& templateId) const;
    // Whether the screen warns that AI is switched on while the server has no gateway to make
    // the guests' pictures (known once checkAiGateway() has read it).
    bool showsAiGatewayWarning() const { return m_enabled && m_aiGatewayMissing; }
    static QString aiGatewayWarningText();
    // Reads whether the server has a gateway; when the screen opens and after the settings.
    QCoro::Task<> checkAiGateway();
    // The AI Gateway settings, then the check again.
    bool canOpenAiGatewaySettings() const {
        return static_cast<bool>(m_services.openAiGatewaySettings);
    }
    QCoro::Task<> openAiGatewaySettings();

    // Each returns whether the working copy changed.
    bool setAiEnabled(bool enabled);
    bool addTemplate(const QString& templateId);
    bool addCustomStyle(const QString& name, const QString& prompt);
    bool editStyle(const QString& styleId, const QString& name, const QString& prompt);
    bool setStyleEnabled(const QString& styleId, bool enabled);
    bool deleteStyle(const QString& styleId);

    // The editor's refusal of a name and prompt (trimmed first), or nothing when they are fine.
    static std::optional<QString> editorError(const QString& name, const QString& prompt);
    // Whether saving must register the style with the gateway.
    static bool needsSync(const EventAiStyle& style);
    // "BUILT-IN TEMPLATE", "CUSTOM STYLE · SYNCED", or a style kind with " · SYNC REQUIRED".
    static QString styleLabel(const EventAiStyle& style);
    // "ai_", microseconds since the epoch, "_", 0 to 9999; never an id already in the list.
    QString newStyleId() const;

    // Registers and writes the styles, then leaves the screen. Whether it saved; a second save
    // while one runs does nothing. Without a gateway that can register them, nothing is asked of
    // the server and the save stops with saveProblem().
    QCoro::Task<bool> save();
    // Why the last save did not go through, shown until the next one; empty after none.
    const QString& saveProblem() const { return m_saveProblem; }
    // After a refused registration the operator can still go on: keep the styles unregistered
    // (a later save registers them) or switch AI off; neither asks the gateway.
    bool canGoOnWithoutRegistering() const { return !m_saving && m_registrationRefused; }
    QCoro::Task<bool> saveUnregistered();
    QCoro::Task<bool> continueWithoutAi();
    // The problem a save reads while no gateway can register the named styles.
    static QString noGatewayProblemText(const QStringList& styleNames);
    // Leaves without saving, when the screen allows it.
    bool goBack();

signals:
    // The working copy, the saving state or the save problem changed.
    void changed();
    // Editing from the dashboard is over: the saved event, or nothing when the operator went back.
    void finished(std::optional<glimmora::EventModel> saved);

private:
    int indexOf(const QString& styleId) const;
    // The names of the enabled styles a save with AI on must register.
    QStringList stylesToRegister() const;
    QCoro::Task<bool> saveWith(bool enabled, bool registerStyles);
    void append(EventAiStyle style);

    EventModel m_event;
    AiSetupServices m_services;
    Mode m_mode;
    bool m_enabled;
    QList<EventAiStyle> m_styles;
    bool m_saving = false;
    bool m_aiGatewayMissing = false;
    QString m_saveProblem;
    bool m_registrationRefused = false;
};

} // namespace glimmora
