#include "ui/kit/themed_dialog.h"

#include "ui/kit/theme.h"

#include <QPainter>

namespace glimmora {

ThemedDialog::ThemedDialog(QWidget* parent) : QDialog(parent) {
    // The card is the whole dialog: the corners outside it stay see-through.
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ThemedDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::color(Theme::border), 1));
    p.setBrush(Theme::color(Theme::surface));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace glimmora
