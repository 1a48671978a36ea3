#include "ui/update/update_notice_dialog.h"

#include "ui/kit/dashboard_button.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace glimmora {

UpdateNoticeDialog::UpdateNoticeDialog(const QString& title, const QString& text,
                                       const QString& buttonLabel, QWidget* parent)
    : ThemedDialog(parent), m_text(text),
      m_button(new DashboardButton(buttonLabel, QString(), DashboardButtonKind::Primary, this)) {
    setWindowTitle(title);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 26, 28, 24);
    column->setSpacing(14);
    column->addWidget(
        PageChrome::label(title, Theme::font(20, QFont::Bold), Theme::textPrimary, this));
    auto* body = PageChrome::label(text, Theme::font(14), Theme::textMuted, this);
    body->setWordWrap(true);
    column->addWidget(body);
    setMinimumWidth(480);
    setMaximumWidth(540);
    column->addSpacing(8);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(m_button);
    column->addLayout(buttons);
    m_button->setAction([this] { accept(); });
}

UpdateNoticeDialog* UpdateNoticeDialog::runningEvent(QWidget* parent) {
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
