/*
 * Lets the user pick one date from a calendar limited to a given range. OK, or activating a day,
 * accepts the dialog, and CANCEL rejects it. The choice is not sent with a signal: the caller
 * reads selectedDate() once the dialog is accepted.
 */
#include "ui/create_event/event_date_dialog.h"

#include "ui/kit/dashboard_button.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace glimmora {

EventDateDialog::EventDateDialog(QDate start, QDate first, QDate last, QWidget* parent)
    : ThemedDialog(parent), m_calendar(new QCalendarWidget(this)) {
    setWindowTitle(QStringLiteral("Select event date"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(14);
    column->addWidget(PageChrome::label(QStringLiteral("Event Date"), Theme::font(18, QFont::Bold),
                                        Theme::textPrimary, this));
    // The calendar keeps its selection within this range, both ends included, so the start date
    // set next cannot leave it.
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(start);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(false);
    m_calendar->setMinimumSize(360, 280);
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
    // A double click or Enter on a day counts as choosing it, with no need for OK.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
}

// Follows each click in the calendar, even before OK, so it is a final choice only after
// acceptance. Read it before the dialog is deleted.
QDate EventDateDialog::selectedDate() const {
    return m_calendar->selectedDate();
}

} // namespace glimmora
