#pragma once

#include "ui/kit/dashboard_button.h"
#include "ui/kit/themed_dialog.h"

#include <functional>

namespace glimmora {

// The dashboard's questions before holding or closing an event: a title, a text, CANCEL and
// the confirming button.
class DashboardConfirmDialog : public ThemedDialog {
    Q_OBJECT

public:
    DashboardConfirmDialog(const QString& title, const QString& text, const QString& confirmLabel,
                           const QString& confirmIcon, DashboardButtonKind kind,
                           QWidget* parent = nullptr);

    // What the confirming button runs; it may leave the dialog open.
    void setConfirmAction(std::function<void()> action);
    DashboardButton* confirmButton() const { return m_confirm; }
    DashboardButton* cancelButton() const { return m_cancel; }

private:
    DashboardButton* m_cancel;
    DashboardButton* m_confirm;
};

} // namespace glimmora
