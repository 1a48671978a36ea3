/*
 * Paints an event's status as a tinted pill with a dot and a label, all in one colour chosen by
 * the status. Only the status is stored; text, colour and size are worked out from it on each
 * call. The size hint and the painting use the same font and spacing constants, which is what
 * makes the pill fit its label.
 */
#include "ui/kit/event_status_badge.h"

#include "ui/kit/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace glimmora {

namespace {

constexpr int pillHeight = 28;
constexpr int sidePadding = 12;
constexpr int dotSide = 8;
constexpr int dotGap = 8;

} // namespace

EventStatusBadge::EventStatusBadge(EventStatus status, QWidget* parent)
    : QWidget(parent), m_status(status) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

void EventStatusBadge::setStatus(EventStatus status) {
    if (m_status == status) {
        return;
    }
    m_status = status;
    setAccessibleName(text());
    // The new label may have another width, and under the fixed size policy the layout goes by the
    // size hint, so it has to ask again.
    updateGeometry();
    update();
}

QString EventStatusBadge::text() const {
    return eventStatusLabel(m_status);
}

QColor EventStatusBadge::color() const {
    switch (m_status) {
    case EventStatus::Paused:
        return Theme::color(Theme::paused);
    case EventStatus::Closed:
        return Theme::color(Theme::closed);
    case EventStatus::Running:
        break;
    }
    return Theme::color(Theme::live);
}

QFont EventStatusBadge::textFont() const {
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return f;
}

QSize EventStatusBadge::sizeHint() const {
    const int textWidth = QFontMetrics(textFont()).horizontalAdvance(text());
    // A label 50 px wide gives 2 * 12 + 8 + 8 + 50 = 90 px.
    return {2 * sidePadding + dotSide + dotGap + textWidth, pillHeight};
}

void EventStatusBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = color();
    QColor fill = ink;
    fill.setAlpha(36);
    QColor outline = ink;
    outline.setAlpha(90);
    const QSize hint = sizeHint();
    // Drawn at the hinted size, at the left and centred vertically, even if the widget is taller
    // or wider. The half-pixel inset keeps the 1 px outline within that size.
    const QRectF pill = QRectF(0, (height() - hint.height()) / 2.0, hint.width(), hint.height())
                            .adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const QRectF dot(pill.left() + sidePadding, pill.center().y() - dotSide / 2.0, dotSide,
                     dotSide);
    p.drawEllipse(dot);

    p.setPen(ink);
    p.setFont(textFont());
    const QRectF label(dot.right() + dotGap, pill.top(), pill.right() - dot.right() - dotGap,
                       pill.height());
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace glimmora
