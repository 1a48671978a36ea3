/*
 * Paints a round button of fixed size in layers: a translucent disc for its state, a ring for
 * focus, and the arrow from BackArrowPainter on top.
 */
#include "ui/kit/back_button.h"

#include "ui/kit/back_arrow_painter.h"
#include "ui/kit/theme.h"

#include <QPainter>

namespace glimmora {

BackButton::BackButton(QWidget* parent) : FocusRingButton(parent) {
    setFixedSize(side, side);
    setToolTip(tr("Back"));
    setAccessibleName(tr("Back"));
}

QSize BackButton::sizeHint() const {
    return {side, side};
}

void BackButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);

    // Pressed wins over hovered and hovered over focused; with none of them no disc is drawn.
    int fillAlpha = 0;
    if (isDown()) {
        fillAlpha = 36;
    } else if (underMouse()) {
        fillAlpha = 22;
    } else if (showsFocusRing()) {
        fillAlpha = 14;
    }
    if (fillAlpha > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::overlay(fillAlpha));
        p.drawEllipse(area);
    }
    if (showsFocusRing()) {
        p.setPen(QPen(Theme::color(Theme::accent), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(area);
    }

    // Centres the glyph: (40 - 20) / 2 moves the origin by 10 pixels each way.
    const qreal offset = (side - glyphSide) / 2.0;
    p.translate(offset, offset);
    BackArrowPainter::paint(p, QSizeF(glyphSide, glyphSide));
}

} // namespace glimmora
