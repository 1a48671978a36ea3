/*
 * Runs the operator window: builds its screens, wires their signals and callbacks back to the
 * window, and moves between them by push, pop and replaceAll on one ScreenStack. Editing an
 * event's design or AI setup is a coroutine that pushes a screen, waits for it and returns the
 * saved event or nothing. The first request to close or quit is held back while the server stop
 * and then the live wall shutdown run as a chain; the request is then made again with a flag set
 * that lets it through. The constructor hooks the window into the lifecycle channel and the
 * application's events, and the destructor unhooks it.
 */
#include "ui/shell/quorvel_event_app.h"

#include "base/app_error.h"
#include "base/signal_wait.h"
#include "livewall/live_wall_windows.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"
#include "ui/ai_setup/ai_image_setup_page.h"
#include "ui/create_event/create_event_page.h"
#include "ui/dashboard/event_dashboard_page.h"
#include "ui/design_setup/design_setup_page.h"
#include "ui/events/events_page.h"
#include "ui/home/ai_gateway_settings_dialog.h"
#include "ui/home/operator_home_page.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/saving_screen.h"
#include "ui/kit/theme.h"
#include "ui/photos/photos_page.h"
#include "ui/shell/screen_stack.h"
#include "ui/update/app_update_coordinator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

namespace glimmora {

namespace {

// Read by the constructor and written by savePlacement(); if the two used different keys, the
// window would open at its default size.
const QString placementKey = QStringLiteral("window/placement");

// The handler set in the constructor and the call made in requestPrimaryWindowClose() meet on this
// one channel, so both must look it up by the same name.
NativeMethodChannel& lifecycleChannel() {
    return NativeMethodChannel::named(AppServerLifecycleController::channelName);
}

} // namespace

// m_lifecycle is built from m_services, not from the parameter, which has been moved from by then.
// This relies on m_services being declared before m_lifecycle in the class.
QuorvelEventApp::QuorvelEventApp(std::optional<EventModel> initialEvent, ShellServices services,
                                 QWidget* parent)
    : QMainWindow(parent), m_services(std::move(services)), m_lifecycle(m_services.stopServer) {
    // Filled in before the first screen is made: pages are handed this pointer, and
    // chooseExportFolder() calls through it without a check.
    if (!m_services.dialogs) {
        m_services.dialogs = std::make_shared<NativeFileDialogs>();
    }
    setWindowTitle(QStringLiteral("GLIMMORA"));
    setMinimumSize(640, 560);
    resize(1180, 800);
    // Comes after resize() so that a stored placement wins. With nothing stored the byte array is
    // empty, restoreGeometry() changes nothing and 1180 by 800 stands.
    if (m_services.rememberPlacement) {
        // A screen unplugged since is left to the toolkit, which brings the window back onto one.
        restoreGeometry(QSettings().value(placementKey).toByteArray());
    }

    m_screens = new ScreenStack();
    m_screens->push(initialEvent ? makeDashboard(*initialEvent) : makeHomePage());
    // The coordinator wraps the stack and becomes the central widget, so screens can be pushed and
    // replaced without touching the window's layout.
    m_updates = new AppUpdateCoordinator(m_screens, updateServices(), this);
    setCentralWidget(m_updates);
    // Moving into the window dropped the first screen's focus; without it the window's first
    // button, not the screen, would have the keyboard at start.
    m_screens->top()->setFocus();

    lifecycleChannel().setMethodCallHandler(
        [this](MethodCall call) { return m_lifecycle.handleNativeMethodCall(std::move(call)); });
    // A filter on the application object sees the events of other objects too, which is why
    // eventFilter() checks what is being watched.
    qApp->installEventFilter(this);
}

QuorvelEventApp::~QuorvelEventApp() {
    // The handler captures this window and uses m_lifecycle, so it is cleared here, before the
    // members are destroyed.
    lifecycleChannel().setMethodCallHandler({});
    qApp->removeEventFilter(this);
}

// Works on a copy of the given services and overwrites the fields that depend on this window.
// Without given services the result is empty and the coordinator runs no update.
std::optional<AppUpdateServices> QuorvelEventApp::updateServices() {
    std::optional<AppUpdateServices> update = m_services.update;
    if (!update) {
        return std::nullopt;
    }
    // The callbacks below may be called after the window is gone. They then close nothing and
    // report no current screen and no save, instead of following a dangling pointer.
    const QPointer<QuorvelEventApp> self(this);
    ServerThread* server = m_services.serverThread;
    update->sessionActive = [server]() -> QCoro::Task<bool> {
        if (!server) {
            co_return false;
        }
        auto call = server->call([](LocalEventServer& events) { return events.sessionActive(); });
        co_return co_await std::move(call);
    };
    update->stopServer = m_services.stopServer;
    update->closeApplication = [self] {
        if (self) {
            // Queued: the update's own sequence ends before the window starts closing.
            QMetaObject::invokeMethod(self, &QWidget::close, Qt::QueuedConnection);
        }
    };
    update->hasCurrentScreen = [self] { return self && self->m_screens->top() != nullptr; };
    update->saveInFlight = [self] { return self && self->screenSaving(); };
    return update;
}

// Looks through the whole stack, not just the top, because a covered screen can still be writing.
// Screens that do not implement SavingScreen fail the cast and are skipped.
bool QuorvelEventApp::screenSaving() const {
    for (int i = 0; i < m_screens->count(); ++i) {
        if (const auto* screen = dynamic_cast<const SavingScreen*>(m_screens->widget(i));
            screen && screen->isSaving()) {
            return true;
        }
    }
    return false;
}

QWidget* QuorvelEventApp::makeHomePage() {
    auto* home = new OperatorHomePage();
    connect(home, &OperatorHomePage::createEventRequested, this, [this] {
        auto* create = new CreateEventPage(m_services.dialogs);
        connect(create, &CreateEventPage::backRequested, m_screens, &ScreenStack::pop);
        // Going back from the design setup returns to the details as they were.
        connect(create, &CreateEventPage::designSetupRequested, this,
                [this](const NewEventDetails& details) { openNewEventDesign(details); });
        m_screens->push(create);
    });
    connect(home, &OperatorHomePage::loadEventRequested, this, [this] {
        auto* events = new EventsPage(m_services.dialogs);
        connect(events, &EventsPage::backRequested, m_screens, &ScreenStack::pop);
        // The dashboard replaces every screen: there is no way back to the list from it.
        connect(events, &EventsPage::eventOpened, this,
                [this](const EventModel& event) { m_screens->replaceAll(makeDashboard(event)); });
        m_screens->push(events);
    });
    connect(home, &OperatorHomePage::aiGatewaySettingsRequested, this,
            [this] { QCoro::connect(openAiGatewaySettings(), this, [] {}); });
    return home;
}

// The dialog takes the settings by reference, so they must exist before it and live as long as it
// does. Making them its child ties their deletion to the dialog's, which follows from closing it.
QCoro::Task<> QuorvelEventApp::openAiGatewaySettings() {
    auto* settings = new QSettings();
    const QPointer<AiGatewaySettingsDialog> dialog =
        new AiGatewaySettingsDialog(m_services.credentialProvider, *settings,
                                    m_services.applyAiGateway, m_services.dialogs, this);
    settings->setParent(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await waitForSignal(dialog.data(), &QDialog::finished);
}

AiSetupServices QuorvelEventApp::aiSetupServices() {
    AiSetupServices services;
    services.server = m_services.serverThread;
    services.openAiGatewaySettings = [this] { return openAiGatewaySettings(); };
    return services;
}

// The callbacks capture this window, so the page must not outlive it; the stack that owns the page
// sits inside the window.
QWidget* QuorvelEventApp::makeDashboard(const EventModel& event) {
    DashboardServices services;
    services.server = m_services.serverThread;
    services.exports = m_services.exports;
    services.liveWalls = m_services.liveWalls;
    services.localAddress = m_services.localAddress;
    services.chooseExportFolder = [this] { return chooseExportFolder(); };
    services.editDesign = [this](EventModel edited) { return openDesignSetup(std::move(edited)); };
    services.editAi = [this](EventModel edited) { return openAiSetup(std::move(edited)); };
    services.showHome = [this] { m_screens->replaceAll(makeHomePage()); };
    services.openAiGatewaySettings = [this] { return openAiGatewaySettings(); };
    services.openPhotos = [this](const EventModel& shown) { openPhotos(shown); };
    return new EventDashboardPage(event, std::move(services));
}

void QuorvelEventApp::openPhotos(const EventModel& event) {
    auto* photos = new PhotosPage(event.eventId(), event.eventName(), event.eventFolderPath(),
                                  m_services.moderationChanged);
    connect(photos, &PhotosPage::backRequested, m_screens, &ScreenStack::pop);
    m_screens->push(photos);
}

// Passes no existing event, unlike openDesignSetup(). The details screen stays below on the stack
// until saving replaces everything, so a finished event cannot be created twice by going back.
void QuorvelEventApp::openNewEventDesign(const NewEventDetails& details) {
    auto* design = new DesignSetupPage(details, std::nullopt, m_services.dialogs);
    connect(design, &DesignSetupPage::backRequested, m_screens, &ScreenStack::pop);
    // The event exists from here: its AI setup becomes the only screen, and then its dashboard.
    connect(design, &DesignSetupPage::saved, this, [this](const EventModel& event) {
        AiSetupServices services = aiSetupServices();
        // Set only for a new event: here the AI setup has no dashboard beneath it to return to,
        // whereas openAiSetup() pops back to one.
        services.continueToDashboard = [this](EventModel saved) {
            m_screens->replaceAll(makeDashboard(saved));
        };
        m_screens->replaceAll(
            new AiImageSetupPage(event, services, AiImageSetupPage::Mode::Creating));
    });
    m_screens->push(design);
}

QCoro::Task<std::optional<EventModel>> QuorvelEventApp::openDesignSetup(EventModel event) {
    const QString folder = event.eventFolderPath();
    // Taken from the event before it is moved into the page below. The last field is the parent of
    // the event's folder: for /data/events/gala it is /data/events.
    const NewEventDetails details{event.eventName(), event.clientName(), event.eventDate(),
                                  event.collectPhoneNumber(), QFileInfo(folder).absolutePath()};
    const QPointer<DesignSetupPage> page =
        new DesignSetupPage(details, std::move(event), m_services.dialogs);
    // Shared between the saved handler, which fills it, and this coroutine, which reads it once
    // the page is destroyed. Going back never fills it, so the result is then empty.
    auto answer = std::make_shared<std::optional<EventModel>>();
    connect(page, &DesignSetupPage::backRequested, m_screens, &ScreenStack::pop);
    connect(page, &DesignSetupPage::saved, this, [this, answer](const EventModel& saved) {
        *answer = saved;
        m_screens->pop();
    });
    m_screens->push(page);
    // Popped screens go later: the answer is in by then.
    co_await waitForSignal(page.data(), &QObject::destroyed);
    co_return std::optional<EventModel>(*answer);
}

QCoro::Task<std::optional<EventModel>> QuorvelEventApp::openAiSetup(EventModel event) {
    const QPointer<AiImageSetupPage> page =
        new AiImageSetupPage(std::move(event), aiSetupServices(), AiImageSetupPage::Mode::Editing);
    // Kept apart from the wait: the answer is stored before the waiting sequence goes on.
    auto answer = std::make_shared<std::optional<EventModel>>();
    connect(page, &AiImageSetupPage::finished, this,
            [answer](const std::optional<EventModel>& saved) { *answer = saved; });
    m_screens->push(page);
    const bool answered = co_await waitForSignal(page.data(), &AiImageSetupPage::finished);
    // The stack may have changed during the wait, for instance through replaceAll(). Popping
    // without checking that this page is still on top would remove some other screen.
    if (answered && page && m_screens->top() == page) {
        m_screens->pop();
    }
    co_return std::optional<EventModel>(*answer);
}

QCoro::Task<std::optional<QString>> QuorvelEventApp::chooseExportFolder() {
    return m_services.dialogs->chooseFolder(this, QStringLiteral("Choose Export Destination"));
}

void QuorvelEventApp::savePlacement() const {
    if (m_services.rememberPlacement) {
        QSettings settings;
        settings.setValue(placementKey, saveGeometry());
    }
}

// Goes through up to three stages. The first close is ignored and starts the shutdown; further
// closes meanwhile are ignored without starting a second one; the close queued at the end finds
// m_closeAllowed set, stores the placement and is accepted.
void QuorvelEventApp::closeEvent(QCloseEvent* event) {
    if (m_closeAllowed) {
        savePlacement();
        event->accept();
        return;
    }
    event->ignore();
    if (m_closing) {
        return;
    }
    m_closing = true;
    // The order matters: the live walls are closed only after the server stop has been answered.
    // Both steps log their failures and return normally, so a failed stop still lets the window
    // close.
    QCoro::connect(requestPrimaryWindowClose(), this, [this] {
        QCoro::connect(closeLiveWalls(), this, [this] {
            m_closeAllowed = true;
            // Queued: a stop that finished at once would otherwise close from inside this close.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        });
    });
}

// Closes the walls one after another, waiting for each. A wall that fails to close is logged and
// the next one is tried.
QCoro::Task<> QuorvelEventApp::closeLiveWalls() {
    if (!m_services.liveWalls) {
        co_return;
    }
    const QPointer<LiveWallWindows> walls = m_services.liveWalls;
    for (const WindowProcess& window : walls->processes().windows()) {
        const std::optional<QString> failure =
            co_await walls->processes().close(window.id, LiveWallWindows::closeMethod);
        if (failure) {
            qDebug().noquote() << "Could not close Live Wall window cleanly:" << *failure;
        }
        // The window list's owner may have been destroyed during the wait, so it is checked again
        // before the loop goes on.
        if (!walls) {
            co_return;
        }
    }
}

QCoro::Task<> QuorvelEventApp::requestPrimaryWindowClose() {
    const MethodCall call{QStringLiteral("primaryWindowCloseRequested"), {}};
    const MethodReply reply = co_await lifecycleChannel().invoke(call);
    if (reply.kind == MethodReply::Kind::Error) {
        qDebug().noquote() << "Server stop before closing failed:" << reply.errorMessage;
    }
}

// Swallows the exception after logging it; otherwise the continuation in eventFilter() would not
// be reached and the application could not quit.
QCoro::Task<> QuorvelEventApp::stopBeforeExit() {
    try {
        co_await m_lifecycle.handleExitRequested();
    } catch (const std::exception& e) {
        qDebug().noquote() << "Server stop before exit failed:" << errorText(e);
    }
}

// Returning true swallows the quit event, which keeps the application running while the shutdown
// is under way. Repeated quit requests are swallowed too, but m_exiting keeps them from starting a
// second shutdown.
bool QuorvelEventApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched != qApp || event->type() != QEvent::Quit || m_exitAllowed) {
        return QMainWindow::eventFilter(watched, event);
    }
    // An exit request of the system: stop the server first, then exit.
    if (!m_exiting) {
        m_exiting = true;
        QCoro::connect(stopBeforeExit(), this, [this] {
            QCoro::connect(closeLiveWalls(), this, [this] {
                savePlacement();
                // Both flags are set before the new quit is queued: the first lets it past this
                // filter, the second lets closeEvent() accept at once if quitting closes the
                // window, instead of starting the close sequence again.
                m_exitAllowed = true;
                m_closeAllowed = true;
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            });
        });
    }
    return true;
}

} // namespace glimmora
