/*
 * Builds the confirmation for taking a style out of an event. The dialog removes nothing itself:
 * DELETE and CANCEL only end it with accept() or reject(), so the caller has to act on that
 * result.
 */
#include "ui/ai_setup/ai_style_delete_dialog.h"

#include "ui/kit/dashboard_button.h"

#include <QLabel>
#include <QVBoxLayout>

namespace glimmora {

AiStyleDeleteDialog::AiStyleDeleteDialog(const QString& styleName, QWidget* parent)
    : ThemedDialog(parent),
      m_message(QStringLiteral("Remove \"%1\" from this event? This does not remove the built-in "
                               "template from the library.")
                    .arg(styleName)),
      m_cancel(new DashboardButton(QStringLiteral("CANCEL"), QString(),
                                   DashboardButtonKind::Secondary, this)),
      m_delete(new DashboardButton(QStringLiteral("DELETE"), QString(), DashboardButtonKind::Danger,
                                   this)) {
    QVBoxLayout* column = makeTitledColumn(QStringLiteral("Delete AI Style?"));
    // Shows the stored m_message, so message() returns the same text as the label was given.
    QLabel* body = addBodyText(column, m_message);
    body->setMinimumWidth(420);
    body->setMaximumWidth(520);
    addButtonRow(column, {m_cancel, m_delete});
    m_cancel->setAction([this] { reject(); });
    m_delete->setAction([this] { accept(); });
}

} // namespace glimmora
