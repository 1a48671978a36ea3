#include "ui/placeholder/placeholder_page.h"

#include "ui/kit/back_button.h"
#include "ui/kit/theme.h"

#include <QBoxLayout>
#include <QLabel>

namespace glimmora {

namespace {

void setTextColor(QWidget* widget, QRgb color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Theme::color(color));
    widget->setPalette(palette);
}

} // namespace

PlaceholderPage::PlaceholderPage(const QString& title, const QString& message, bool showBack,
                                 QWidget* parent)
    : QWidget(parent) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setFixedHeight(64);
    auto* barLayout = new QHBoxLayout(bar);
    // The back control's round hover sits just inside the edge; the title lines up with the body.
    barLayout->setContentsMargins(showBack ? 16 : 40, 0, 40, 0);
    barLayout->setSpacing(8);
    if (showBack) {
        back = new BackButton(bar);
        connect(back, &QAbstractButton::clicked, this, &PlaceholderPage::backRequested);
        barLayout->addWidget(back);
    }
    titleLabel = new QLabel(title, bar);
    titleLabel->setFont(Theme::font(18, QFont::DemiBold));
    setTextColor(titleLabel, Theme::textPrimary);
    barLayout->addWidget(titleLabel);
    barLayout->addStretch(1);
    root->addWidget(bar);

    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, Theme::color(Theme::divider));
    divider->setPalette(dividerPalette);
    root->addWidget(divider);

    messageLabel = new QLabel(message, this);
    messageLabel->setObjectName(QStringLiteral("placeholderMessage"));
    messageLabel->setFont(Theme::font(16));
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setContentsMargins(40, 40, 40, 40);
    setTextColor(messageLabel, Theme::textMuted);
    root->addWidget(messageLabel, 1);
}

QString PlaceholderPage::title() const {
    return titleLabel->text();
}

QString PlaceholderPage::message() const {
    return messageLabel->text();
}

} // namespace glimmora
