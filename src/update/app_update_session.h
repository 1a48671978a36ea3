#pragma once

#include "update/app_update_manifest.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace glimmora {

class AppUpdateService;

enum class UpdateInstallResult {
    launched,     // the installer was started and the application is closing
    runningEvent, // an event session was or became active
    failed,       // download, verification or launch failed
};

// The verified installer on its way to being started. Once `started` is set the installer is
// running (or waiting for the operator's consent) and must never be deleted.
struct InstallerHandOff {
    QString installerPath;
    QString sha256;
    bool started = false;
};

// One run's dealings with the update host: a version is offered at most once per run, and
// checks never overlap.
class AppUpdateSession {
public:
    // Whether an event session is active now.
    using RunningEventQuestion = std::function<QCoro::Task<bool>()>;
    // Starts the verified installer and closes the application; sets `started` on the hand-off
    // as soon as the installer runs.
    using LaunchOperation = std::function<QCoro::Task<>(std::shared_ptr<InstallerHandOff>)>;

    explicit AppUpdateSession(std::shared_ptr<AppUpdateService> service);

    // A newer release to offer, or nothing; never fails. Nothing while a check runs or once a
    // newer release has been found in this run.
    QCoro::Task<std::optional<AppUpdateManifest>> checkForOffer();
    // Downloads, verifies and launches, asking about a running event before the download and
    // again after verification; never fails.
    QCoro::Task<UpdateInstallResult>
    install(AppUpdateManifest manifest, RunningEventQuestion eventRunning, LaunchOperation launch);

private:
    std::shared_ptr<AppUpdateService> m_service;
    bool m_offered = false;
    bool m_checking = false;
};

} // namespace glimmora
