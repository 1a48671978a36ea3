/*
 * Lays out a fixed page from top to bottom, a bar with the title, a divider and a centred message,
 * and passes a click on the optional back control on as backRequested, leaving the navigation to
 * its owner.
 */
#include "ui/placeholder/placeholder_page.h"

#include "ui/kit/back_button.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"

#include <QBoxLayout>
#include <QLabel>

namespace glimmora {

PlaceholderPage::PlaceholderPage(const QString& title, const QString& message, bool showBack,
                                 QWidget* parent)
    : QWidget(parent) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    QHBoxLayout* barLayout = nullptr;
    // topBar() hands the bar's layout back through the pointer, so it has to run before anything
    // is set on or added to that layout.
    QWidget* bar = PageChrome::topBar(this, &barLayout);
    // The back control's round hover sits just inside the edge; the title lines up with the body.
    barLayout->setContentsMargins(showBack ? 16 : 40, 0, 40, 0);
    barLayout->setSpacing(8);
    if (showBack) {
        m_back = new BackButton(bar);
        connect(m_back, &QAbstractButton::clicked, this, &PlaceholderPage::backRequested);
        barLayout->addWidget(m_back);
    }
    m_titleLabel =
        PageChrome::label(title, Theme::font(18, QFont::DemiBold), Theme::textPrimary, bar);
    barLayout->addWidget(m_titleLabel);
    barLayout->addStretch(1);
    root->addWidget(bar);

    root->addWidget(PageChrome::divider(this));

    m_messageLabel = new QLabel(message, this);
    m_messageLabel->setObjectName(QStringLiteral("placeholderMessage"));
    m_messageLabel->setFont(Theme::font(16));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setContentsMargins(40, 40, 40, 40);
    PageChrome::setTextColor(m_messageLabel, Theme::textMuted);
    // The stretch gives the message all the height left under the bar, so its centred text sits in
    // the middle.
    root->addWidget(m_messageLabel, 1);
}

// The label is the only place the title is kept.
QString PlaceholderPage::title() const {
    return m_titleLabel->text();
}

QString PlaceholderPage::message() const {
    return m_messageLabel->text();
}

} // namespace glimmora
