#include "ui/kit/back_button.h"

#include "ui/kit/back_arrow_painter.h"
#include "ui/kit/theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace glimmora {

BackButton::BackButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(side, side);
    setToolTip(tr("Back"));
    setAccessibleName(tr("Back"));
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click leaves no focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

QSize BackButton::sizeHint() const {
    return {side, side};
}

void BackButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);

    int fillAlpha = 0;
    if (isDown())
        fillAlpha = 36;
    else if (underMouse())
        fillAlpha = 22;
    else if (showsFocusRing())
        fillAlpha = 14;
    if (fillAlpha > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, fillAlpha));
        p.drawEllipse(area);
    }
    if (showsFocusRing()) {
        p.setPen(QPen(Theme::color(Theme::accent), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(area);
    }

    const qreal offset = (side - glyphSide) / 2.0;
    p.translate(offset, offset);
    BackArrowPainter::paint(p, QSizeF(glyphSide, glyphSide));
}

void BackButton::focusInEvent(QFocusEvent* event) {
    focusTracker.focusIn(event->reason());
    QAbstractButton::focusInEvent(event);
}

void BackButton::focusOutEvent(QFocusEvent* event) {
    focusTracker.focusOut(event->reason());
    QAbstractButton::focusOutEvent(event);
}

void BackButton::keyPressEvent(QKeyEvent* event) {
    focusTracker.keyPressed();
    update();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace glimmora
