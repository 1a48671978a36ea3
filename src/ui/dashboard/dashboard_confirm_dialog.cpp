/*
 * Asks a question with a cancel and a confirming button. Cancel rejects the dialog by itself,
 * while confirming does only what the caller supplies.
 */
#include "ui/dashboard/dashboard_confirm_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

namespace glimmora {

DashboardConfirmDialog::DashboardConfirmDialog(const QString& title, const QString& text,
                                               const QString& confirmLabel,
                                               const QString& confirmIcon, DashboardButtonKind kind,
                                               QWidget* parent)
    : ThemedDialog(parent), m_cancel(new DashboardButton(QStringLiteral("CANCEL"), QString(),
                                                         DashboardButtonKind::Secondary, this)),
      m_confirm(new DashboardButton(confirmLabel, confirmIcon, kind, this)) {
    QVBoxLayout* column = makeTitledColumn(title);
    addBodyText(column, text)->setMinimumWidth(420);
    addButtonRow(column, {m_cancel, m_confirm});
    m_cancel->setAction([this] { reject(); });
}

// Set this before showing the dialog. Confirming does not close it, so an action that is finished
// with the dialog must close it itself.
void DashboardConfirmDialog::setConfirmAction(std::function<void()> action) {
    m_confirm->setAction(std::move(action));
}

} // namespace glimmora
