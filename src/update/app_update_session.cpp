/*
 * Takes one application run through checking for, downloading and launching an update, turning
 * exceptions from these steps into a result or an empty offer. Two flags decide whether a check
 * may start; they are plain members without a lock, so calls belong on one thread. During an
 * install, a hand-off object shared with the launch operation records the installer's path and
 * whether it was started, which decides if cleanup may delete the file.
 */
#include "update/app_update_session.h"

#include "base/app_error.h"
#include "base/background.h"
#include "update/app_update_service.h"

#include <QDebug>
#include <QFile>

namespace glimmora {

namespace {

QCoro::Task<> removeInstaller(QString path) {
    if (path.isEmpty()) {
        co_return;
    }
    auto remove = [path] { QFile::remove(path); };
    QCoro::Task<> removing = runOnDisk(std::move(remove));
    co_await std::move(removing);
}

} // namespace

AppUpdateSession::AppUpdateSession(std::shared_ptr<AppUpdateService> service)
    : m_service(std::move(service)) {}

QCoro::Task<std::optional<AppUpdateManifest>> AppUpdateSession::checkForOffer() {
    if (m_offered || m_checking) {
        co_return std::nullopt;
    }
    // Set before the first suspension, so a second call made while the host is being asked returns
    // nothing at once.
    m_checking = true;
    std::optional<AppUpdateManifest> found;
    try {
        found = co_await m_service->check();
    } catch (const std::exception& error) {
        // Silent for the operator: a venue's network fails often and there is nothing to do.
        qDebug().noquote() << "Update check failed:" << errorText(error);
        found.reset();
    }
    // Only a found release ends the checks for this run. After a failure, or when nothing is
    // newer, a later call asks the host again.
    if (found) {
        m_offered = true;
    }
    m_checking = false;
    co_return found;
}

QCoro::Task<UpdateInstallResult> AppUpdateSession::install(AppUpdateManifest manifest,
                                                           RunningEventQuestion eventRunning,
                                                           LaunchOperation launch) {
    // Shared so that `started` can still be read below when the launch operation throws after
    // starting the installer.
    auto handOff = std::make_shared<InstallerHandOff>();
    handOff->sha256 = manifest.sha256;
    try {
        if (co_await eventRunning()) {
            co_return UpdateInstallResult::runningEvent;
        }
        QCoro::Task<QString> download = m_service->downloadAndVerify(manifest);
        // Assigned only once the download is verified. If that throws, the path stays empty and
        // removeInstaller() does nothing.
        handOff->installerPath = co_await std::move(download);
        // An event may have begun during a long download. The verified file is then given up, and
        // another attempt downloads it anew.
        if (co_await eventRunning()) {
            co_await removeInstaller(handOff->installerPath);
            co_return UpdateInstallResult::runningEvent;
        }
        co_await launch(handOff);
        // A normal return from the launch operation counts as launched, so one that cannot start
        // the installer has to throw.
        co_return UpdateInstallResult::launched;
    } catch (const UpdateVerificationException&) {
        qDebug().noquote() << "Update download failed: the installer's digest does not match";
    } catch (const std::exception& error) {
        qDebug().noquote() << (handOff->started ? "Closing for the update failed:"
                                                : "Update install failed:")
                           << errorText(error);
    }
    // A started installer may be reading its own file: it stays, and the update goes on in the
    // installer even though the application could not close itself.
    if (handOff->started) {
        co_return UpdateInstallResult::launched;
    }
    // Placed after the handlers because C++ does not allow co_await inside a catch block.
    co_await removeInstaller(handOff->installerPath);
    co_return UpdateInstallResult::failed;
}

} // namespace glimmora
