/*
 * Runs the update from the delayed first check to the start of the installer. A check asks the
 * session for a manifest, waits for saves to end, makes sure no event is active and then offers
 * the version; an accepted offer goes on to the install, which calls back into launch() for the
 * last steps. The controller can be destroyed or taken down during any wait, so the coroutines
 * keep the session and dialogs in their own frames and look at a guarded pointer before using
 * members again. setUp() has to run first, because it creates the session.
 */
#include "update/app_update_controller.h"

#include "base/app_error.h"
#include "net/connectivity_monitor.h"
#include "update/app_update_dialogs.h"
#include "update/app_update_service.h"
#include "update/installer_launcher.h"

#include <QCoro/QCoroTimer>
#include <QDebug>

namespace glimmora {

AppUpdateController::AppUpdateController(AppUpdateServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    m_startTimer.setSingleShot(true);
    // The check is a coroutine started from a plain slot, so its end is connected to an empty
    // handler.
    connect(&m_startTimer, &QTimer::timeout, this,
            [this] { QCoro::connect(checkForUpdate(), this, [] {}); });
}

AppUpdateController::~AppUpdateController() {
    takeDown();
}

void AppUpdateController::setUp() {
    // The flag is not reset by takeDown(), so a controller that was taken down cannot be set up
    // again.
    if (m_setUp) {
        return;
    }
    m_setUp = true;
    m_shown = true;
    try {
        // An unreadable version throws, and the handler below then leaves the run without a
        // session.
        const SemanticVersion current = SemanticVersion::parse(m_services.versionText);
        if (m_services.trustedHost.isEmpty() || !m_services.transport) {
            throw AppError::state(QStringLiteral("No update host"));
        }
        auto service = std::make_shared<AppUpdateService>(current, m_services.trustedHost,
                                                          m_services.transport);
        if (!m_services.temporaryRoot.isEmpty()) {
            service->setTemporaryRoot(m_services.temporaryRoot);
        }
        m_session = std::make_shared<AppUpdateSession>(std::move(service));
        // Reached only when the session exists; after a failure above, no first check is
        // scheduled.
        m_startTimer.start(m_services.startDelay);
    } catch (const std::exception& error) {
        // The run goes on without updates; a development build has no release version.
        qDebug().noquote() << "Update check disabled:" << errorText(error);
        m_session.reset();
    }

    if (m_services.connectivity) {
        // The starting state is recorded so that the first change signal has something to be
        // compared with.
        m_offline = m_services.connectivity->offline();
        m_connectivitySubscription =
            connect(m_services.connectivity, &ConnectivityMonitor::offlineChanged, this,
                    &AppUpdateController::onOfflineChanged);
    }
}

void AppUpdateController::takeDown() {
    // A check that is already waiting sees this flag when it resumes and ends without a dialog. An
    // install under way is not cancelled; it only shows no closing message.
    m_shown = false;
    m_startTimer.stop();
    disconnect(m_connectivitySubscription);
}

void AppUpdateController::onOfflineChanged(std::optional<bool> offline) {
    if (!m_shown) {
        return;
    }
    // Only a known offline state followed by a known online one counts: true to false starts a
    // check, while unknown to false does not, since nothing shows that the connection had been
    // lost.
    const bool cameBack =
        m_offline == std::optional<bool>(true) && offline == std::optional<bool>(false);
    m_offline = offline;
    if (cameBack) {
        QCoro::connect(checkForUpdate(), this, [] {});
    }
}

QCoro::Task<bool> AppUpdateController::askSessionActive() {
    if (!m_services.sessionActive) {
        // Without a way to ask, no event is taken to be active.
        co_return false;
    }
    co_return co_await m_services.sessionActive();
}

QCoro::Task<> AppUpdateController::checkForUpdate() {
    // The session lives in this frame too: the controller may go while the check runs.
    const std::shared_ptr<AppUpdateSession> session = m_session;
    // Returns from offline call this even when setUp() could not create a session.
    if (!session) {
        co_return;
    }
    const QPointer<AppUpdateController> self(this);
    const std::optional<AppUpdateManifest> manifest = co_await session->checkForOffer();
    if (!manifest || !self || !m_shown) {
        co_return;
    }
    // Never over a screen that is saving: the offer waits until the save is done.
    while (m_services.saveInFlight && m_services.saveInFlight()) {
        // The save state is polled, by default every 250 ms, and the controller may go during each
        // pause.
        co_await QCoro::sleepFor(m_services.saveRecheck);
        if (!self || !m_shown) {
            co_return;
        }
    }
    // Starts as true so that a question that fails counts as an active event and the offer is
    // skipped.
    bool eventActive = true;
    try {
        eventActive = co_await askSessionActive();
    } catch (const std::exception& error) {
        qDebug().noquote() << "Update offer skipped:" << errorText(error);
    }
    if (!self || !m_shown) {
        co_return;
    }
    // A missing callback counts as a screen being present.
    const bool screen = !m_services.hasCurrentScreen || m_services.hasCurrentScreen();
    if (eventActive || !screen || !m_services.dialogs) {
        // The session has marked the version offered: it is not offered again in this run.
        co_return;
    }
    // This copy keeps the dialogs alive while the offer is open, even if the controller is
    // destroyed.
    const std::shared_ptr<AppUpdateDialogs> dialogs = m_services.dialogs;
    QCoro::Task<bool> offer = dialogs->offerUpdate(*manifest);
    const bool accepted = co_await std::move(offer);
    if (self && accepted && m_shown) {
        // The offer's answer can come much later, so installUpdate() asks about a running event
        // again.
        QCoro::Task<> installing = installUpdate(*manifest);
        co_await std::move(installing);
    }
}

QCoro::Task<> AppUpdateController::installUpdate(AppUpdateManifest manifest) {
    const std::shared_ptr<AppUpdateSession> session = m_session;
    const std::shared_ptr<AppUpdateDialogs> dialogs = m_services.dialogs;
    if (!session || !dialogs) {
        co_return;
    }
    const QPointer<AppUpdateController> self(this);
    // As with the offer, a failed question blocks the install.
    bool eventActive = true;
    try {
        eventActive = co_await askSessionActive();
    } catch (const std::exception& error) {
        qDebug().noquote() << "Update refused:" << errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (eventActive) {
        // The refusal comes before any download, and the result is still announced after the
        // message is closed.
        co_await dialogs->showRunningEvent();
        if (self) {
            emit installFinished(UpdateInstallResult::runningEvent);
        }
        co_return;
    }
    dialogs->showProgress();
    // Given to the session so that it can ask again during the install, as an event may start in
    // the meantime.
    auto eventRunning = [self]() -> QCoro::Task<bool> {
        if (!self) {
            // Nobody is left to ask: treat the event as running rather than risk it.
            co_return true;
        }
        co_return co_await self->askSessionActive();
    };
    auto launchInstaller = [self](std::shared_ptr<InstallerHandOff> handOff) -> QCoro::Task<> {
        if (!self) {
            // Throwing keeps the installer from being started once the controller is gone.
            throw AppError::state(QStringLiteral("The update was abandoned"));
        }
        QCoro::Task<> launching = self->launch(std::move(handOff));
        co_await std::move(launching);
    };
    QCoro::Task<UpdateInstallResult> installing =
        session->install(manifest, eventRunning, launchInstaller);
    const UpdateInstallResult result = co_await std::move(installing);
    if (!self) {
        co_return;
    }
    // After a launch the progress is already closed and this second call finds nothing to do;
    // after an earlier failure or refusal it is what closes the dialog.
    dialogs->closeProgress();
    if (m_shown) {
        if (result == UpdateInstallResult::runningEvent) {
            co_await dialogs->showRunningEvent();
        } else if (result == UpdateInstallResult::failed) {
            co_await dialogs->showUnavailable();
        }
    }
    if (self) {
        // The wait for a message may have outlasted the controller, hence the new look at the
        // guard.
        emit installFinished(result);
    }
}

QCoro::Task<> AppUpdateController::launch(std::shared_ptr<InstallerHandOff> handOff) {
    const QPointer<AppUpdateController> self(this);
    // The dialogs exist here, because installUpdate() returns early without them.
    m_services.dialogs->closeProgress();
    if (m_services.stopServer) {
        // The server must have stopped before the installer starts; if stopping throws, the lines
        // below are not reached and the application is not asked to close.
        co_await m_services.stopServer();
    }
    if (!self) {
        throw AppError::state(QStringLiteral("The update was abandoned"));
    }
    if (!m_services.launcher || !m_services.launcher->start(*handOff)) {
        throw AppError::plain(QStringLiteral("The installer could not be started"));
    }
    // Marked only after a successful start; a failed one has thrown above.
    handOff->started = true;
    if (m_services.closeApplication) {
        // Closing comes last, so a failed start leaves the application open.
        m_services.closeApplication();
    }
}

} // namespace glimmora
