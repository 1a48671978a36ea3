/*
 * Draws a pill-shaped choice button whose fill shows the selection and whose border shows the
 * keyboard focus, so both can be seen at once. The label lives in the button's own text, which
 * sizeHint measures and paintEvent draws. The owner decides which button is selected; a click here
 * does not change it.
 */
#include "ui/design_setup/shape_button.h"

#include "ui/kit/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace glimmora {

ShapeButton::ShapeButton(const QString& label, PhotoShape shape, QWidget* parent)
    : FocusRingButton(parent), m_shape(shape) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Only changes the look: no signal is sent, and other buttons keep their state, so the caller must
// deselect the previous one.
void ShapeButton::setSelected(bool selected) {
    m_selected = selected;
    update();
}

// Must measure with the same font that paintEvent uses, or the label may not fit. The 36 extra
// pixels leave 18 on either side of the text.
QSize ShapeButton::sizeHint() const {
    return {QFontMetrics(Theme::font(13, QFont::DemiBold)).horizontalAdvance(text()) + 36, 40};
}

void ShapeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 keeps the 2-wide focus border, which is centred on the outline, inside the
    // widget. At a height of 40 the box is 38 high and its corner radius 19.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setBrush(Theme::color(m_selected ? Theme::accent : Theme::surfaceHigh));
    painter.setPen(QPen(Theme::color(showsFocusRing() ? Theme::accentSoft : Theme::border),
                        showsFocusRing() ? 2 : 1));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(Theme::font(13, QFont::DemiBold));
    // Replaces the border's pen, as drawText takes its colour from the pen.
    painter.setPen(Theme::color(m_selected ? Theme::onAccent : Theme::textPrimary));
    painter.drawText(box, Qt::AlignCenter, text());
}

} // namespace glimmora
