/*
 * Breaks a text into lines for the current width and paints at most the given number of them.
 * shownLines() does the breaking anew on each call, so a resize needs no stored state to be
 * refreshed, and paintEvent() draws what it returns as far as the height allows.
 */
#include "ui/ai_setup/clamped_text.h"

#include "ui/kit/theme.h"

#include <QPainter>
#include <QTextLayout>

namespace glimmora {

ClampedText::ClampedText(int maxLines, QRgb color, QWidget* parent)
    : QWidget(parent), m_maxLines(maxLines), m_color(color) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ClampedText::setFullText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    // Only a single-line text offers its full wording as a tooltip; longer clamps have none.
    setToolTip(m_maxLines == 1 ? text : QString());
    updateGeometry();
    update();
}

void ClampedText::setColor(QRgb color) {
    m_color = color;
    update();
}

QStringList ClampedText::shownLines() const {
    const QFontMetrics metrics(font());
    const int width = qMax(1, contentsRect().width());
    // Line breaks of the prompt read as blanks: five lines are too few to spend on empty ones.
    QString text = m_text.simplified();
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // Setting the width is what decides how many characters the line takes, so it must come
        // before textLength() is read and the next line is created.
        line.setLineWidth(width);
        // With five lines allowed, this holds once four are stored; with one allowed, it holds at
        // once and the whole text is elided.
        if (lines.size() == m_maxLines - 1) {
            // The last line takes the rest, cut with an ellipsis.
            lines.append(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QSize ClampedText::sizeHint() const {
    const QFontMetrics metrics(font());
    // The height counts the lines allowed, not those filled, so a short prompt asks for as much
    // height as a long one.
    return {metrics.horizontalAdvance(m_text.left(40)), metrics.lineSpacing() * m_maxLines};
}

QSize ClampedText::minimumSizeHint() const {
    // A minimum width of 0 lets the layout squeeze a long text, which is then cut.
    return {0, QFontMetrics(font()).lineSpacing() * (m_maxLines == 1 ? 1 : 2)};
}

void ClampedText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(Theme::color(m_color));
    p.setFont(font());
    const QFontMetrics metrics(font());
    const QRect area = contentsRect();
    int y = area.top();
    for (const QString& line : shownLines()) {
        if (y + metrics.height() > area.bottom() + 1 && y != area.top()) {
            break;
        }
        p.drawText(QRect(area.left(), y, area.width(), metrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.lineSpacing();
    }
}

} // namespace glimmora
