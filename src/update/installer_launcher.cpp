#include "update/installer_launcher.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <shellapi.h>
#else
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#endif

namespace glimmora {

#ifdef Q_OS_WIN

bool SystemInstallerLauncher::start(const InstallerHandOff& handOff) {
    const std::wstring file = QDir::toNativeSeparators(handOff.installerPath).toStdWString();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // NOASYNC: the call returns only once the process was created (or refused), so that the
    // application does not close under a start still in progress.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        qDebug().noquote() << "Unable to start the installer:" << GetLastError();
        return false;
    }
    return true;
}

QString SystemInstallerLauncher::trustedInstallHelper() {
    return {};
}

bool SystemInstallerLauncher::onlyRootMayChange(const QString&) {
    return false;
}

#else

namespace {

// Owned by root and writable by nobody else.
bool rootOwnedOnly(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.ownerId() == 0 &&
           !(info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

} // namespace

bool SystemInstallerLauncher::onlyRootMayChange(const QString& path) {
    // Every folder on the way must be root's too, or the file could be swapped for another.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !rootOwnedOnly(canonical)) {
        return false;
    }
    for (QDir folder = QFileInfo(canonical).dir();; folder.cdUp()) {
        if (!rootOwnedOnly(folder.absolutePath())) {
            return false;
        }
        if (folder.isRoot()) {
            return true;
        }
    }
}

QString SystemInstallerLauncher::trustedInstallHelper() {
    const QStringList candidates = {
        QDir(QCoreApplication::applicationDirPath())
            .absoluteFilePath(QStringLiteral("../libexec/glimmora/glimmora-install-update")),
        QStringLiteral("/usr/libexec/glimmora/glimmora-install-update"),
    };
    for (const QString& candidate : candidates) {
        // What runs as root must be what was installed.
        const QString helper = QFileInfo(candidate).canonicalFilePath();
        if (!helper.isEmpty() && QFileInfo(helper).isExecutable() && onlyRootMayChange(helper)) {
            return helper;
        }
    }
    return {};
}

bool SystemInstallerLauncher::start(const InstallerHandOff& handOff) {
    const QString helper = trustedInstallHelper();
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (helper.isEmpty() || pkexec.isEmpty()) {
        qDebug().noquote() << "Unable to start the installer: no trusted install helper or pkexec";
        return false;
    }
    return QProcess::startDetached(pkexec, {helper, handOff.installerPath, handOff.sha256});
}

#endif

} // namespace glimmora
