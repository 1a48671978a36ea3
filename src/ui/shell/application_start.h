#pragma once

#include "ui/shell/shell_services.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace glimmora {

// Builds the first window of the process from its window argument text: the live wall window,
// or the operator application opened on the running event (read from the current-event
// pointer) or on the home screen. Either speaks English (United States) whatever the system's
// language.
class ApplicationStart {
public:
    // The services serve the operator application; the live wall window uses none of them.
    static std::unique_ptr<QWidget> createWindow(const QString& argumentText,
                                                 ShellServices services);
};

} // namespace glimmora
