/*
 * Paints a button that looks like an input box. The setters and the hover events only store state
 * and ask for a repaint; paintEvent() then draws box, icon and text from that state alone. Clicks
 * and the focus ring's state come from the base class.
 */
#include "ui/create_event/create_picker_face.h"

#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"

#include <QPainter>

namespace glimmora {

CreatePickerFace::CreatePickerFace(const QString& iconName, const QString& placeholder,
                                   bool expandIcon, QWidget* parent)
    : FocusRingButton(parent), m_iconName(iconName), m_placeholder(placeholder),
      m_expandIcon(expandIcon) {
    setFixedHeight(54);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The text is painted by hand and never set on the button, so assistive tools need a name
    // given here.
    setAccessibleName(placeholder);
}

void CreatePickerFace::setValue(const QString& value) {
    m_value = value;
    update();
}

void CreatePickerFace::setFailing(bool failing) {
    m_failing = failing;
    update();
}

void CreatePickerFace::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    FocusRingButton::enterEvent(event);
}

void CreatePickerFace::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    FocusRingButton::leaveEvent(event);
}

void CreatePickerFace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = showsFocusRing();
    const double outline = focused ? 1.6 : 1;
    // A pen is centred on its path, so the box is inset by half its width to keep the stroke
    // inside the widget: 0.8 on each side when focused, 0.5 otherwise.
    const QRectF box =
        QRectF(rect()).adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2);
    painter.setBrush(Theme::color(Theme::surfaceHigh));
    if (m_hovered) {
        painter.setBrush(Theme::color(Theme::bevelLight));
    }
    QRgb border = Theme::border;
    // An error outranks focus for the colour, but a focused failing field still shows the thicker
    // outline.
    if (m_failing) {
        border = Theme::error;
    } else if (focused) {
        border = Theme::accent;
    }
    painter.setPen(QPen(Theme::color(border), outline));
    painter.drawRoundedRect(box, 12, 12);
    const int iconSide = 20;
    painter.drawPixmap(14, (height() - iconSide) / 2,
                       TintedIcon::pixmap(m_iconName, iconSide, Theme::color(Theme::textMuted),
                                          devicePixelRatioF()));
    // The right edge moves inwards as items are placed. At a width of 300 it goes from 286 to 266,
    // where the arrow is drawn, then to 258; the text runs from 46 to there, 212 wide. Without the
    // arrow it runs to 286.
    int right = width() - 14;
    if (m_expandIcon) {
        right -= iconSide;
        painter.drawPixmap(right, (height() - iconSide) / 2,
                           TintedIcon::pixmap(QStringLiteral("expand_more"), iconSide,
                                              Theme::color(Theme::textMuted), devicePixelRatioF()));
        right -= 8;
    }
    const QRect text(14 + iconSide + 12, 0, right - (14 + iconSide + 12), height());
    painter.setFont(Theme::font(15));
    painter.setPen(Theme::color(m_value.isEmpty() ? Theme::textFaint : Theme::textPrimary));
    const QString shown = m_value.isEmpty() ? m_placeholder : m_value;
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(shown, Qt::ElideRight, text.width()));
}

} // namespace glimmora
