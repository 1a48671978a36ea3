/*
 * Keeps a list of timed messages and draws them all in one overlay widget near the bottom of its
 * host. Adding a notice, removing one and resizing the host all end in relayout, which computes
 * the boxes, the widget's geometry and its mask. Painting and clicking then just read those boxes.
 * Timers and clicks both remove a notice through dismiss.
 */
#include "ui/kit/screen_notices.h"

#include "ui/kit/theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <algorithm>

namespace glimmora {

namespace {

constexpr int outerMargin = 20;
constexpr int spacing = 8;
constexpr int paddingX = 18;
constexpr int paddingY = 12;
constexpr int radius = 12;

} // namespace

ScreenNotices::ScreenNotices(QWidget* host) : QWidget(host) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
    // A child gets no event when its parent is resized, so the host's own events are watched.
    host->installEventFilter(this);
    hide();
}

void ScreenNotices::showNotice(const QString& message, Kind kind, int durationMs) {
    const quint64 id = m_nextId++;
    m_notices.append(Notice{id, message, kind, {}, {}});
    // The timer holds the id and not a position, since positions shift as other notices go. A
    // negative duration counts as 0, which removes the notice from the event loop rather than
    // within this call.
    QTimer::singleShot(std::max(0, durationMs), this, [this, id] { dismiss(id); });
    relayout();
}

QStringList ScreenNotices::messages() const {
    QStringList result;
    for (const Notice& notice : m_notices) {
        result << notice.message;
    }
    return result;
}

void ScreenNotices::dismiss(quint64 id) {
    const auto gone = std::remove_if(m_notices.begin(), m_notices.end(),
                                     [id](const Notice& notice) { return notice.id == id; });
    // The timer of a notice that was clicked away still fires later and ends here, finding
    // nothing.
    if (gone == m_notices.end()) {
        return;
    }
    m_notices.erase(gone, m_notices.end());
    relayout();
}

QFont ScreenNotices::noticeFont() const {
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    return f;
}

void ScreenNotices::relayout() {
    QWidget* host = parentWidget();
    if (m_notices.isEmpty() || !host) {
        hide();
        return;
    }
    const QFontMetrics metrics(noticeFont());
    // A host 800 wide gives the maximum of 560; one 400 wide gives 400 - 40 = 360.
    const int noticeWidth = std::min(maximumNoticeWidth, host->width() - 2 * outerMargin);
    const int textWidth = std::max(1, noticeWidth - 2 * paddingX);
    int height = 0;
    for (Notice& notice : m_notices) {
        const QRect text = metrics.boundingRect(QRect(0, 0, textWidth, 100000),
                                                Qt::TextWordWrap | Qt::AlignLeft, notice.message);
        notice.box = QRect(0, 0, noticeWidth, text.height() + 2 * paddingY);
        height += notice.box.height() + spacing;
    }
    // The loop adds a gap after the last notice too. Two notices 40 high come to 96, and 88 once
    // that gap is taken off.
    height -= spacing;

    // Only as tall as the stack, at the bottom of the host.
    setGeometry(0, std::max(0, host->height() - outerMargin - height), host->width(), height);
    QRegion shape;
    int y = 0;
    const int left = (host->width() - noticeWidth) / 2;
    for (Notice& notice : m_notices) {
        notice.box.moveTo(left, y);
        notice.textBox = notice.box.adjusted(paddingX, paddingY, -paddingX, -paddingY);
        shape += notice.box;
        y += notice.box.height() + spacing;
    }
    // Clicks between and beside the notices reach the screen beneath.
    setMask(shape);
    raise();
    show();
    update();
}

bool ScreenNotices::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void ScreenNotices::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(noticeFont());
    for (const Notice& notice : m_notices) {
        const bool error = notice.kind == Kind::Error;
        p.setPen(error ? Qt::NoPen : QPen(Theme::color(Theme::border), 1));
        p.setBrush(Theme::color(error ? Theme::noticeError : Theme::noticeInfo));
        p.drawRoundedRect(QRectF(notice.box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.setPen(Theme::color(error ? Theme::onAccent : Theme::textPrimary));
        p.drawText(notice.textBox, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter,
                   notice.message);
    }
}

void ScreenNotices::mousePressEvent(QMouseEvent* event) {
    for (const Notice& notice : m_notices) {
        if (notice.box.contains(event->position().toPoint())) {
            // Dismissing changes the list being walked, so the loop must be left at once.
            dismiss(notice.id);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

} // namespace glimmora
