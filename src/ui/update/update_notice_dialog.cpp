/*
 * Builds a message dialog with one button, and two ready-made variants with fixed wording.
 * Pressing the button accepts the dialog, which finishes it and lets whoever awaits it go on.
 */
#include "ui/update/update_notice_dialog.h"

#include "ui/kit/dashboard_button.h"

#include <QVBoxLayout>

namespace glimmora {

UpdateNoticeDialog::UpdateNoticeDialog(const QString& title, const QString& text,
                                       const QString& buttonLabel, QWidget* parent)
    : ThemedDialog(parent), m_text(text),
      m_button(new DashboardButton(buttonLabel, QString(), DashboardButtonKind::Primary, this)) {
    QVBoxLayout* column = makeTitledColumn(title);
    addBodyText(column, text);
    // The width may settle between 480 and 540 pixels, depending on the content.
    setMinimumWidth(480);
    setMaximumWidth(540);
    addButtonRow(column, {m_button});
    // With a single button there is no choice to report; the update's dialogs wait for the closing
    // and ignore the result.
    m_button->setAction([this] { accept(); });
}

UpdateNoticeDialog* UpdateNoticeDialog::runningEvent(QWidget* parent) {
    // The new dialog is returned unopened, as a child of the given parent; the caller opens it and
    // deletes it when done.
    return new UpdateNoticeDialog(
        QStringLiteral("Finish the current event first"),
        QStringLiteral("The update will not interrupt a running event. Finish or stop the event, "
                       "then install the update on a later launch."),
        QStringLiteral("Continue Event"), parent);
}

UpdateNoticeDialog* UpdateNoticeDialog::unavailable(QWidget* parent) {
    return new UpdateNoticeDialog(
        QStringLiteral("Update unavailable"),
        QStringLiteral(
            "The update could not be downloaded or verified. GLIMMORA can continue normally."),
        QStringLiteral("Continue"), parent);
}

} // namespace glimmora
