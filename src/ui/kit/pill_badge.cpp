/*
 * Draws a rounded pill holding a dot and a word, either as a widget or straight into another
 * widget's painter through the static functions. Measuring and painting both go through textFont
 * and sizeFor, so the pill drawn matches the size reported to layouts. The widget itself holds
 * just the text and colour and passes them on with its own font.
 */
#include "ui/kit/pill_badge.h"

#include <QFontMetrics>
#include <QPainter>

namespace glimmora {

namespace {

constexpr int pillHeight = 28;
constexpr int sidePadding = 12;
constexpr int dotSide = 8;
constexpr int dotGap = 8;

} // namespace

PillBadge::PillBadge(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), m_text(text), m_color(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void PillBadge::setText(const QString& text) {
    m_text = text;
    setAccessibleName(text);
    // The width follows the text, so the layout has to ask for sizeHint again; a repaint alone
    // would keep the old width.
    updateGeometry();
    update();
}

void PillBadge::setColor(const QColor& color) {
    m_color = color;
    update();
}

QSize PillBadge::sizeHint() const {
    return sizeFor(m_text, font());
}

QFont PillBadge::textFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return f;
}

QSize PillBadge::sizeFor(const QString& text, const QFont& base) {
    const int textWidth = QFontMetrics(textFont(base)).horizontalAdvance(text);
    // A word 50 pixels wide gives 2 * 12 + 8 + 8 + 50 = 90 pixels by 28.
    return {2 * sidePadding + dotSide + dotGap + textWidth, pillHeight};
}

void PillBadge::paint(QPainter& p, const QRect& area, const QString& text, const QColor& color,
                      const QFont& base) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The word's colour, thinly, for the fill and a little stronger for the outline.
    QColor fill = color;
    fill.setAlpha(36);
    QColor outline = color;
    outline.setAlpha(90);
    const QSize size = sizeFor(text, base);
    // Left-aligned in the area and centred in its height. The half-pixel inset keeps the one-pixel
    // outline within the measured size.
    const QRectF pill = QRectF(area.left(), area.top() + (area.height() - size.height()) / 2.0,
                               size.width(), size.height())
                            .adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(outline, 1));
    p.setBrush(fill);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const QRectF dot(pill.left() + sidePadding, pill.center().y() - dotSide / 2.0, dotSide,
                     dotSide);
    p.drawEllipse(dot);

    p.setPen(color);
    p.setFont(textFont(base));
    const QRectF label(dot.right() + dotGap, pill.top(), pill.right() - dot.right() - dotGap,
                       pill.height());
    p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

void PillBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), m_text, m_color, font());
}

} // namespace glimmora
