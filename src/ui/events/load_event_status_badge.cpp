/*
 * Draws a status dot with its word beside it, measured in sizeHint() with the same font and
 * offsets that paintEvent() uses, so a card placing the badge by its hint shows the whole word.
 */
#include "ui/events/load_event_status_badge.h"

#include "ui/kit/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace glimmora {

namespace {

constexpr int dotSide = 8;
constexpr int gap = 6;

QFont badgeFont() {
    QFont font = Theme::font(12, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

} // namespace

LoadEventStatusBadge::LoadEventStatusBadge(EventStatus status, QWidget* parent)
    : QWidget(parent), m_status(status) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString LoadEventStatusBadge::text() const {
    return eventStatusLabel(m_status);
}

// Closed leaves the switch and takes the neutral overlay, as would a status without a case here.
QColor LoadEventStatusBadge::color() const {
    switch (m_status) {
    case EventStatus::Running:
        return Theme::color(Theme::live);
    case EventStatus::Paused:
        return Theme::color(Theme::paused);
    case EventStatus::Closed:
        break;
    }
    return Theme::overlay(138);
}

QSize LoadEventStatusBadge::sizeHint() const {
    const QFontMetrics metrics(badgeFont());
    // A word 40 px wide gives 8 + 6 + 40 + 2 = 56 px; the last 2 px are slack after the text. The
    // letter spacing is already part of the advance.
    return {dotSide + gap + metrics.horizontalAdvance(text()) + 2, metrics.height() + 4};
}

void LoadEventStatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    painter.drawEllipse(QRectF(0, (height() - dotSide) / 2.0, dotSide, dotSide));
    painter.setPen(color());
    painter.setFont(badgeFont());
    painter.drawText(QRect(dotSide + gap, 0, width() - dotSide - gap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace glimmora
