#include "ui/ai_setup/ai_style_delete_dialog.h"

#include "ui/kit/dashboard_button.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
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
    setWindowTitle(QStringLiteral("Delete AI Style?"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 26, 28, 24);
    column->setSpacing(14);
    column->addWidget(PageChrome::label(QStringLiteral("Delete AI Style?"),
                                        Theme::font(20, QFont::Bold), Theme::textPrimary, this));
    auto* body = PageChrome::label(m_message, Theme::font(14), Theme::textMuted, this);
    body->setWordWrap(true);
    body->setMinimumWidth(420);
    body->setMaximumWidth(520);
    column->addWidget(body);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);
    m_cancel->setAction([this] { reject(); });
    m_delete->setAction([this] { accept(); });
}

} // namespace glimmora
