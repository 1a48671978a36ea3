/*
 * Wraps the screens in a margin-free layout and, when services are given, owns the controller that
 * runs the update. If no dialogs are supplied, it adds widget dialogs that open over its own
 * window.
 */
#include "ui/update/app_update_coordinator.h"

#include "ui/update/app_update_dialog_widgets.h"

#include <QPointer>
#include <QVBoxLayout>

namespace glimmora {

AppUpdateCoordinator::AppUpdateCoordinator(QWidget* screens,
                                           std::optional<AppUpdateServices> services,
                                           QWidget* parent)
    : QWidget(parent), m_screens(screens ? screens : new QWidget()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_screens);
    if (services) {
        if (!services->dialogs) {
            // The dialogs are shared and can outlive this widget, so the host callback gives
            // nullptr once it is gone.
            const QPointer<AppUpdateCoordinator> self(this);
            services->dialogs = std::make_shared<AppUpdateDialogWidgets>(
                [self]() -> QWidget* { return self ? self->window() : nullptr; });
        }
        m_controller = new AppUpdateController(std::move(*services), this);
    }
}

void AppUpdateCoordinator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events repeat; setUp() acts only on the first.
    if (m_controller) {
        m_controller->setUp();
    }
}

} // namespace glimmora
