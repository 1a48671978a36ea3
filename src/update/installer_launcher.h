#pragma once

#include "update/app_update_session.h"

#include <QString>

namespace glimmora {

// Starts a verified installer as a process of its own that outlives the application.
class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // True when the installer was started.
    virtual bool start(const InstallerHandOff& handOff) = 0;
};

// The system's way: on Windows the shell starts the installer, so that one that asks for
// administrator rights gets the elevation prompt (a plain process start fails for it). On Linux
// the Debian package goes to the installed helper through pkexec; the helper copies the package
// where the user cannot change it, verifies the copy's digest and installs it with apt.
class SystemInstallerLauncher : public InstallerLauncher {
public:
    bool start(const InstallerHandOff& handOff) override;

    // The helper that installs a package as root, when it is installed where only root can
    // change it; empty otherwise.
    static QString trustedInstallHelper();
    // Whether only root can change the file and every folder above it (always false on
    // Windows, which has no such helper).
    static bool onlyRootMayChange(const QString& path);
};

} // namespace glimmora
