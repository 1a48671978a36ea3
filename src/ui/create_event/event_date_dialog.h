#pragma once

#include "ui/kit/themed_dialog.h"

#include <QDate>

class QCalendarWidget;

namespace glimmora {

// The event date picker: a month calendar within the offered range, OK and CANCEL.
class EventDateDialog : public ThemedDialog {
    Q_OBJECT

public:
    EventDateDialog(QDate start, QDate first, QDate last, QWidget* parent = nullptr);

    QDate selectedDate() const;
    QCalendarWidget* calendar() const { return m_calendar; }

private:
    QCalendarWidget* m_calendar;
};

} // namespace glimmora
