#pragma once

#include "server/app_server_lifecycle_controller.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace glimmora {

// Builds the first window of the process from its window argument text: the live wall window,
// or the operator application opened on the running event (read from the current-event
// pointer) or on the home screen.
class ApplicationStart {
public:
    static std::unique_ptr<QWidget>
    createWindow(const QString& argumentText, AppServerLifecycleController::StopServer stopServer);
};

} // namespace glimmora
