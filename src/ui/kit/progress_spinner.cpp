/*
 * Paints a faint full ring with a 100-degree arc turning over it. An endless animation writes
 * m_angle and asks for a repaint at each step, and paintEvent places the arc from that angle. The
 * show and hide events start and stop the animation.
 */
#include "ui/kit/progress_spinner.h"

#include "ui/kit/theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace glimmora {

ProgressSpinner::ProgressSpinner(QWidget* parent)
    : QWidget(parent), m_turn(new QVariantAnimation(this)) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    // Minus one repeats without end. The restart does not show, because 360 degrees draws the same
    // arc as 0.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toDouble();
        update();
    });
}

void ProgressSpinner::showEvent(QShowEvent*) {
    m_turn->start();
}

void ProgressSpinner::hideEvent(QHideEvent*) {
    // Nothing turns while nobody sees it.
    m_turn->stop();
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double pen = 3;
    // Half the stroke lies outside this rectangle, so without the inset the edges would be
    // clipped.
    const QRectF arc = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = Theme::color(Theme::previewProgress);
    track.setAlphaF(0.2);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(arc);
    painter.setPen(QPen(Theme::color(Theme::previewProgress), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles counter-clockwise in sixteenths of a degree.
    painter.drawArc(arc, static_cast<int>(-m_angle * 16), 100 * 16);
}

} // namespace glimmora
