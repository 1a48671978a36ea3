#pragma once

#include "event/event_model.h"
#include "server/app_server_lifecycle_controller.h"
#include "ui/ai_setup/ai_setup_services.h"
#include "ui/create_event/create_event_controller.h"
#include "ui/shell/shell_services.h"

#include <QCoro/QCoroTask>
#include <QMainWindow>

#include <optional>

namespace glimmora {

class AppUpdateCoordinator;
class ScreenStack;

// The operator application's window: the screen stack, its first screen, and the answer to
// closing and exit requests, which stop the local event server before anything closes.
class QuorvelEventApp : public QMainWindow {
    Q_OBJECT

public:
    QuorvelEventApp(std::optional<EventModel> initialEvent, ShellServices services,
                    QWidget* parent = nullptr);
    ~QuorvelEventApp() override;

    ScreenStack* screens() const { return m_screens; }
    AppUpdateCoordinator* updateCoordinator() const { return m_updates; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The update around the screens, with this window's server, screens and closing.
    std::optional<AppUpdateServices> updateServices();
    // Whether a screen in the stack is writing an event.
    bool screenSaving() const;
    QWidget* makeHomePage();
    QWidget* makeDashboard(const EventModel& event);
    // Every photo of the event over the dashboard; back returns to it.
    void openPhotos(const EventModel& event);
    // A new event's design: saving it creates the event and leads on to its AI setup.
    void openNewEventDesign(const NewEventDetails& details);
    // An event's design over the dashboard; the saved event, or nothing when the operator went
    // back.
    QCoro::Task<std::optional<EventModel>> openDesignSetup(EventModel event);
    QCoro::Task<std::optional<QString>> chooseExportFolder();
    // The AI setup over the dashboard; the saved event, or nothing when the operator went back.
    QCoro::Task<std::optional<EventModel>> openAiSetup(EventModel event);
    // The AI Gateway dialog over any screen; done when it is closed. A saved gateway is attached
    // by then: the server takes it before any later call.
    QCoro::Task<> openAiGatewaySettings();
    AiSetupServices aiSetupServices();
    // The desktop host's side of closing: ask the application over the lifecycle channel, wait
    // for the reply, then close.
    QCoro::Task<> requestPrimaryWindowClose();
    // The answer to an exit request of the system; the exit goes ahead even if the stop fails.
    QCoro::Task<> stopBeforeExit();
    // The walls this application opened end with it, as a hold ends its event's wall: a wall
    // process left to the toolkit's clean-up is killed without a word.
    QCoro::Task<> closeLiveWalls();
    void savePlacement() const;

    ShellServices m_services;
    AppServerLifecycleController m_lifecycle;
    ScreenStack* m_screens = nullptr;
    AppUpdateCoordinator* m_updates = nullptr;
    bool m_closeAllowed = false;
    bool m_closing = false;
    bool m_exitAllowed = false;
    bool m_exiting = false;
};

} // namespace glimmora
