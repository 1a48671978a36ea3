#pragma once

#include "ui/kit/themed_dialog.h"

namespace glimmora {

class DashboardButton;

// Asks before a style leaves the event; DELETE accepts, CANCEL rejects.
class AiStyleDeleteDialog : public ThemedDialog {
    Q_OBJECT

public:
    AiStyleDeleteDialog(const QString& styleName, QWidget* parent = nullptr);

    QString message() const { return m_message; }
    DashboardButton* deleteButton() const { return m_delete; }
    DashboardButton* cancelButton() const { return m_cancel; }

private:
    QString m_message;
    DashboardButton* m_cancel;
    DashboardButton* m_delete;
};

} // namespace glimmora
