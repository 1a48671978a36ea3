/*
 * Shows a calendar limited to a given range in a modal dialog and recolours it to the theme. The
 * constructor builds everything, and the buttons or an activated day end the dialog through
 * QDialog's accept() and reject(). No result is stored: selectedDate() reads the calendar
 * directly, also after a cancel, so a caller should take the day only on acceptance.
 */
#include "ui/create_event/event_date_dialog.h"

#include "ui/kit/dashboard_button.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace glimmora {

namespace {

// A chevron in the theme's text colour, pointing left or right, for the month buttons.
QIcon chevron(bool left, qreal ratio) {
    constexpr int side = 18;
    // The pixmap holds real pixels while the drawing below stays in units of 18: at a ratio of 1.5
    // it is 27 by 27. The ratio must be set before the painter starts.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::color(Theme::textPrimary), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    // The two directions mirror each other around x = 9: left runs 11, 6, 11 and right runs 7, 12,
    // 7.
    const qreal near = left ? 11 : 7;
    const qreal far = left ? 6 : 12;
    path.moveTo(near, 4);
    path.lineTo(far, 9);
    path.lineTo(near, 14);
    p.drawPath(path);
    return QIcon(pixmap);
}

// The toolkit's calendar draws weekends red and its month arrows green: neither is the theme.
void theme(QCalendarWidget* calendar, qreal ratio) {
    QTextCharFormat days;
    days.setForeground(Theme::color(Theme::textPrimary));
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) {
        calendar->setWeekdayTextFormat(day, days);
    }
    QTextCharFormat header;
    header.setForeground(Theme::color(Theme::textMuted));
    calendar->setHeaderTextFormat(header);
    // These object names are internal to Qt, so each lookup may find nothing; that part then keeps
    // its default look.
    if (auto* previous =
            calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"))) {
        previous->setIcon(chevron(true, ratio));
    }
    if (auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"))) {
        next->setIcon(chevron(false, ratio));
    }
    if (auto* bar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
        // The first rule is tied to the bar by name, while the QToolButton rules reach the month,
        // year and arrow buttons inside it.
        bar->setStyleSheet(
            QStringLiteral("#qt_calendar_navigationbar { background: %1; border-radius: 8px; }"
                           "QToolButton { color: %2; background: transparent; border: none; "
                           "padding: 4px 8px; border-radius: 6px; }"
                           "QToolButton:hover { background: %3; }")
                .arg(Theme::color(Theme::surfaceHigh).name(QColor::HexArgb),
                     Theme::color(Theme::textPrimary).name(QColor::HexArgb),
                     Theme::overlay(20).name(QColor::HexArgb)));
    }
}

} // namespace

EventDateDialog::EventDateDialog(QDate start, QDate first, QDate last, QWidget* parent)
    : ThemedDialog(parent), m_calendar(new QCalendarWidget(this)) {
    setWindowTitle(QStringLiteral("Select event date"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(14);
    column->addWidget(PageChrome::label(QStringLiteral("Event Date"), Theme::font(18, QFont::Bold),
                                        Theme::textPrimary, this));
    // The range goes first, so that the starting day is taken within it.
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(start);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    m_calendar->setMinimumSize(360, 280);
    // The arrows are drawn for the ratio at this moment and are not redrawn if the dialog moves to
    // another screen.
    theme(m_calendar, devicePixelRatioF());
    column->addWidget(m_calendar);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new DashboardButton(QStringLiteral("CANCEL"), QString(),
                                       DashboardButtonKind::Secondary, this);
    auto* choose =
        new DashboardButton(QStringLiteral("OK"), QString(), DashboardButtonKind::Primary, this);
    cancel->setAction([this] { reject(); });
    choose->setAction([this] { accept(); });
    buttons->addWidget(cancel);
    buttons->addWidget(choose);
    column->addLayout(buttons);
    // Enter or a double click on a day counts as OK; a single click only selects it.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
}

QDate EventDateDialog::selectedDate() const {
    return m_calendar->selectedDate();
}

} // namespace glimmora
