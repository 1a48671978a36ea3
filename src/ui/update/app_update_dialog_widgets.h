#pragma once

#include "update/app_update_dialogs.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace glimmora {

class UpdateProgressDialog;

// The update's dialogs as windows over the operator window.
class AppUpdateDialogWidgets : public AppUpdateDialogs {
public:
    // `host` gives the window the dialogs open over, or nullptr when there is none.
    explicit AppUpdateDialogWidgets(std::function<QWidget*()> host);
    ~AppUpdateDialogWidgets() override;

    QCoro::Task<bool> offerUpdate(AppUpdateManifest manifest) override;
    void showProgress() override;
    void closeProgress() override;
    QCoro::Task<> showRunningEvent() override;
    QCoro::Task<> showUnavailable() override;

private:
    QWidget* currentHost() const;

    std::function<QWidget*()> m_host;
    QPointer<UpdateProgressDialog> m_progress;
};

} // namespace glimmora
