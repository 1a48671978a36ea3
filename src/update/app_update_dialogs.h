#pragma once

#include "update/app_update_manifest.h"

#include <QCoro/QCoroTask>

namespace glimmora {

// What the operator sees of an update, shown over the current screen.
class AppUpdateDialogs {
public:
    virtual ~AppUpdateDialogs() = default;

    // "GLIMMORA Update Available": true for "Update Now"; "Later" or any other way out is false.
    virtual QCoro::Task<bool> offerUpdate(AppUpdateManifest manifest) = 0;
    // "Downloading update", which the operator cannot dismiss.
    virtual void showProgress() = 0;
    // Closes the progress dialog if it is open.
    virtual void closeProgress() = 0;
    // "Finish the current event first"; done when the operator has read it.
    virtual QCoro::Task<> showRunningEvent() = 0;
    // "Update unavailable"; done when the operator has read it.
    virtual QCoro::Task<> showUnavailable() = 0;
};

} // namespace glimmora
