#include "ui/dashboard/dashboard_confirm_dialog.h"

#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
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
    setWindowTitle(title);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 26, 28, 24);
    column->setSpacing(14);
    auto* heading =
        PageChrome::label(title, Theme::font(20, QFont::Bold), Theme::textPrimary, this);
    auto* body = PageChrome::label(text, Theme::font(14), Theme::textMuted, this);
    body->setWordWrap(true);
    body->setMinimumWidth(420);
    column->addWidget(heading);
    column->addWidget(body);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    m_cancel->setAction([this] { reject(); });
}

void DashboardConfirmDialog::setConfirmAction(std::function<void()> action) {
    m_confirm->setAction(std::move(action));
}

} // namespace glimmora
