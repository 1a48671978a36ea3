#pragma once

#include "ui/kit/themed_dialog.h"

namespace glimmora {

class DashboardButton;

// A title, a sentence and one button that closes it: the running-event message and "Update
// unavailable".
class UpdateNoticeDialog : public ThemedDialog {
    Q_OBJECT

public:
    UpdateNoticeDialog(const QString& title, const QString& text, const QString& buttonLabel,
                       QWidget* parent = nullptr);

    // "Finish the current event first".
    static UpdateNoticeDialog* runningEvent(QWidget* parent);
    // "Update unavailable".
    static UpdateNoticeDialog* unavailable(QWidget* parent);

    QString text() const { return m_text; }
    DashboardButton* button() const { return m_button; }

private:
    QString m_text;
    DashboardButton* m_button;
};

} // namespace glimmora
