#pragma once

#include "base/date_time.h"
#include "event/new_event_details.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace glimmora {

// The event creation screen's state and sequences, without widgets. Nothing is written to disk
// here but the remembered location: the design setup screen creates the event.
class CreateEventController : public QObject {
    Q_OBJECT

public:
    enum class Field {
        EventName,
        ClientName,
        EventDate,
        SaveLocation,
    };

    using ChooseFolder = std::function<QCoro::Task<std::optional<QString>>(QString title)>;

    static inline const QDate firstDate = QDate(2020, 1, 1);
    static inline const QDate lastDate = QDate(2100, 1, 1);

    explicit CreateEventController(ChooseFolder chooseFolder, QObject* parent = nullptr);

    void setEventName(const QString& name);
    void setClientName(const QString& name);
    // A day within the offered range; the event's date is its local midnight.
    void setEventDate(QDate day);
    void setCollectPhoneNumber(bool collect);

    const QString& eventName() const { return m_eventName; }
    const QString& clientName() const { return m_clientName; }
    const std::optional<DateTime>& eventDate() const { return m_eventDate; }
    bool collectPhoneNumber() const { return m_collectPhoneNumber; }
    const std::optional<QString>& saveLocation() const { return m_saveLocation; }
    bool isAttempted() const { return m_attempted; }

    // The text under the field: only once CREATE EVENT was pressed on incomplete details (a
    // name whose folder Windows cannot hold counts as incomplete).
    QString errorFor(Field field) const;
    // "5/3/2026", or nothing.
    QString dateText() const;
    // The day the date picker opens on: the chosen one, else today, kept within the range.
    QDate pickerStartDate(QDate today = QDate::currentDate()) const;

    QCoro::Task<> restoreLastSaveLocation();
    QCoro::Task<> selectSaveLocation();
    // The details for the design setup screen when all are given; otherwise the errors show.
    std::optional<NewEventDetails> createEvent();

signals:
    void changed();

private:
    QString missingText(Field field) const;

    ChooseFolder m_chooseFolder;
    QString m_eventName;
    QString m_clientName;
    std::optional<DateTime> m_eventDate;
    bool m_collectPhoneNumber = false;
    std::optional<QString> m_saveLocation;
    bool m_attempted = false;
    // Why the name cannot make a new event folder, found at the last CREATE EVENT; cleared as
    // soon as the name or the location changes.
    QString m_nameProblem;
};

} // namespace glimmora
