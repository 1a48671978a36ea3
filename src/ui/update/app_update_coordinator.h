#pragma once

#include "update/app_update_controller.h"

#include <QWidget>

namespace glimmora {

// The component around every screen: shows the screens it is given and, from its first
// showing, checks for updates and shows the update's dialogs over whatever screen is current.
class AppUpdateCoordinator : public QWidget {
    Q_OBJECT

public:
    // `screens` is the screen stack, or nullptr for an empty placeholder. Without services
    // there is no update in this run.
    AppUpdateCoordinator(QWidget* screens, std::optional<AppUpdateServices> services,
                         QWidget* parent = nullptr);

    QWidget* screens() const { return m_screens; }
    // Nothing when the run has no update.
    AppUpdateController* controller() const { return m_controller; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_screens;
    AppUpdateController* m_controller = nullptr;
};

} // namespace glimmora
