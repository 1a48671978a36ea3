/*
 * Paints one event of the list as a clickable card whose height follows from its width. textArea()
 * and nameLines() work from a given width alone, so heightForWidth(), asked by the layout for
 * widths the card may not have yet, wraps the name just as paintEvent() does later. resizeEvent()
 * places the badge, and painting reads that geometry to put the arrow level with it. The margins
 * and sizes below are shared by all these steps, so a change to one of them moves measuring and
 * painting together.
 */
#include "ui/events/load_event_card.h"

#include "ui/events/events_controller.h"
#include "ui/events/load_event_status_badge.h"
#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace glimmora {

namespace {

constexpr int padding = 18;
constexpr int iconBox = 44;
constexpr int gap = 16;
constexpr int arrowSide = 20;
// Kept free at the right of the text in a wide card for the arrow, a 14 px gap and the badge: 130
// - 20 - 14 leaves 96 px for the badge before it reaches the text.
constexpr int trailingWidth = 130;
constexpr int lineGap = 6;

QFont nameFont() {
    return Theme::font(17, QFont::Bold);
}

QFont detailFont() {
    return Theme::font(13);
}

QString statusIcon(EventStatus status) {
    switch (status) {
    case EventStatus::Running:
        return QStringLiteral("event_available");
    case EventStatus::Paused:
        return QStringLiteral("pause");
    case EventStatus::Closed:
        break;
    }
    return QStringLiteral("lock");
}

} // namespace

// The badge reads its status from m_event because `event` has already been moved from; this needs
// m_event to stay declared before m_badge.
LoadEventCard::LoadEventCard(EventModel event, QWidget* parent)
    : FocusRingButton(parent), m_event(std::move(event)),
      m_badge(new LoadEventStatusBadge(m_event.status(), this)) {
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(m_event.eventName());
}

// A repaint is enough for a new count: the details stay on one elided line, so the card's height
// does not depend on them.
void LoadEventCard::setPhotoCount(std::optional<int> count) {
    if (count != m_photoCount) {
        m_photoCount = count;
        update();
    }
}

QString LoadEventCard::detailsText() const {
    QStringList parts{m_event.clientName(), EventsController::dateText(m_event)};
    if (m_photoCount) {
        parts.append(EventsController::photoCountText(*m_photoCount));
    }
    return parts.join(QStringLiteral(" • "));
}

// Gives the left edge, top and width of the text; the height stays 0 because callers work out
// their own. A 600 px card is wide: left 78, right 148, so 374 px of text. A 500 px card keeps
// only the padding at the right: 500 - 78 - 18 = 404 px.
QRect LoadEventCard::textArea(int width) const {
    const int left = padding + iconBox + gap;
    const int right = width >= wideFrom ? padding + trailingWidth : padding;
    return QRect(left, padding, std::max(0, width - left - right), 0);
}

QStringList LoadEventCard::nameLines(int width) const {
    // At most two lines; what does not fit ends with an ellipsis.
    const QFontMetrics metrics(nameFont());
    const int lineWidth = textArea(width).width();
    QTextLayout layout(m_event.eventName(), nameFont());
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how many characters the line takes, so it must be set before the next
        // createLine().
        line.setLineWidth(lineWidth);
        if (lines.size() == 1) {
            // Elides the whole rest of the name, not just what wrapped into the second line;
            // otherwise a name long enough for three lines would be cut without an ellipsis.
            lines.append(metrics.elidedText(m_event.eventName().mid(line.textStart()),
                                            Qt::ElideRight, lineWidth));
            break;
        }
        // Trimming drops the space left at the wrap point.
        lines.append(m_event.eventName().mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// Must add up the same parts that paintEvent() draws, or text is cut off or runs into the badge.
int LoadEventCard::heightForWidth(int width) const {
    const int nameHeight = int(nameLines(width).size()) * QFontMetrics(nameFont()).lineSpacing();
    int height =
        padding + nameHeight + lineGap + QFontMetrics(detailFont()).lineSpacing() + padding;
    // A narrow card has the badge below the details, so it needs a row of its own.
    if (width < wideFrom) {
        height += m_badge->sizeHint().height() + lineGap;
    }
    // Never lower than the icon box with its padding: 2 * 18 + 44 = 80 px.
    return std::max(height, padding * 2 + iconBox);
}

QSize LoadEventCard::sizeHint() const {
    return {720, heightForWidth(720)};
}

void LoadEventCard::resizeEvent(QResizeEvent* event) {
    FocusRingButton::resizeEvent(event);
    const QSize badge = m_badge->sizeHint();
    if (isWide()) {
        // Counted back from the right edge: with a 600 px card and a 60 px badge, x is 600 - 18 -
        // 20 - 14 - 60 = 488, so the badge ends at 548, 14 px before the arrow at 562.
        m_badge->setGeometry(width() - padding - arrowSide - 14 - badge.width(),
                             (height() - badge.height()) / 2, badge.width(), badge.height());
    } else {
        // Same x as in a wide card, but at the bottom, in the row that heightForWidth() adds.
        m_badge->setGeometry(width() - padding - arrowSide - 14 - badge.width(),
                             height() - padding - badge.height(), badge.width(), badge.height());
    }
}

void LoadEventCard::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    FocusRingButton::enterEvent(event);
}

void LoadEventCard::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    FocusRingButton::leaveEvent(event);
}

void LoadEventCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset centres a 1 px outline on whole pixels, which keeps it sharp and inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Theme::color(m_hovered ? Theme::surfaceHigh : Theme::surface));
    QPen outline(showsFocusRing() ? Theme::color(Theme::accent) : Theme::color(Theme::border),
                 showsFocusRing() ? 2 : 1);
    painter.setPen(outline);
    painter.drawRoundedRect(box, 16, 16);

    const QRectF icon(padding, isWide() ? (height() - iconBox) / 2.0 : padding, iconBox, iconBox);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::accentTint));
    painter.drawRoundedRect(icon, 12, 12);
    const int glyph = 24;
    painter.drawPixmap(QPointF(icon.center().x() - glyph / 2.0, icon.center().y() - glyph / 2.0),
                       TintedIcon::pixmap(statusIcon(m_event.status()), glyph,
                                          Theme::color(Theme::accentSoft), devicePixelRatioF()));

    const QRect text = textArea(width());
    const QStringList lines = nameLines(width());
    const int nameSpacing = QFontMetrics(nameFont()).lineSpacing();
    const int detailSpacing = QFontMetrics(detailFont()).lineSpacing();
    int top = text.top();
    if (isWide()) {
        // A wide card centres name and details as one block, since the minimum height can leave
        // spare room; a narrow one starts at the top padding and leaves the bottom to the badge.
        const int block = int(lines.size()) * nameSpacing + lineGap + detailSpacing;
        top = (height() - block) / 2;
    }
    painter.setFont(nameFont());
    painter.setPen(Theme::color(Theme::textPrimary));
    for (const QString& line : lines) {
        painter.drawText(QRect(text.left(), top, text.width(), nameSpacing),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        top += nameSpacing;
    }
    top += lineGap;
    painter.setFont(detailFont());
    painter.setPen(Theme::color(Theme::textMuted));
    painter.drawText(
        QRect(text.left(), top, text.width(), detailSpacing), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(detailFont()).elidedText(detailsText(), Qt::ElideRight, text.width()));

    // Follows the badge in both layouts, so the arrow needs no case of its own.
    const int arrowY = m_badge->geometry().center().y() - arrowSide / 2;
    painter.drawPixmap(width() - padding - arrowSide, arrowY,
                       TintedIcon::pixmap(QStringLiteral("arrow_forward"), arrowSide,
                                          Theme::color(Theme::textMuted), devicePixelRatioF()));
}

} // namespace glimmora
