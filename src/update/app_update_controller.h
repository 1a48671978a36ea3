#pragma once

#include "update/app_update_session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace glimmora {

class AppUpdateDialogs;
class AppUpdateTransport;
class ConnectivityMonitor;
class InstallerLauncher;

// What the update around the screens works with; the application gives the real ones, tests
// their fakes.
struct AppUpdateServices {
    // The application's own version as the build states it; an empty or malformed text turns
    // the update off for the run.
    QString versionText;
    // The only host updates come from; empty turns the update off.
    QString trustedHost;
    std::shared_ptr<AppUpdateTransport> transport;
    std::shared_ptr<InstallerLauncher> launcher;
    // Whether the local event server's session is active.
    std::function<QCoro::Task<bool>()> sessionActive;
    // Stops the local event server; awaited before the installer starts.
    std::function<QCoro::Task<>()> stopServer;
    // Asks the application to close once the installer runs.
    std::function<void()> closeApplication;
    // Whether there is a screen to show dialogs over.
    std::function<bool()> hasCurrentScreen;
    // Whether a screen is saving; an offer waits until it is done.
    std::function<bool()> saveInFlight;
    std::shared_ptr<AppUpdateDialogs> dialogs;
    // Optional: without one the offline state stays unknown.
    ConnectivityMonitor* connectivity = nullptr;
    std::chrono::milliseconds startDelay{3000};
    // How often a waiting offer looks whether the save is done.
    std::chrono::milliseconds saveRecheck{250};
    // Where downloads go; the system's temporary folder when empty.
    QString temporaryRoot;
};

// The update's sequences behind the component around every screen: the check 3 seconds after
// it is first shown and on every return from offline, the offer, and the install with its
// running-event questions and launch order.
class AppUpdateController : public QObject {
    Q_OBJECT

public:
    explicit AppUpdateController(AppUpdateServices services, QObject* parent = nullptr);
    ~AppUpdateController() override;

    // Called when the component is first shown; later calls do nothing.
    void setUp();
    // Called when the component leaves the screen: no more checks or dialogs.
    void takeDown();

    bool hasSession() const { return m_session != nullptr; }

    // Looks for a newer release and offers it.
    QCoro::Task<> checkForUpdate();
    // Downloads, verifies and starts the installer, unless an event runs.
    QCoro::Task<> installUpdate(AppUpdateManifest manifest);

signals:
    // The install flow has ended with this result, or was refused before it began.
    void installFinished(UpdateInstallResult result);

private:
    void onOfflineChanged(std::optional<bool> offline);
    // The launch order: progress closed, server stopped and awaited, installer started,
    // application closed.
    QCoro::Task<> launch(std::shared_ptr<InstallerHandOff> handOff);
    QCoro::Task<bool> askSessionActive();

    AppUpdateServices m_services;
    std::shared_ptr<AppUpdateSession> m_session;
    QTimer m_startTimer;
    QMetaObject::Connection m_connectivitySubscription;
    std::optional<bool> m_offline;
    bool m_setUp = false;
    bool m_shown = false;
};

} // namespace glimmora
