/*
 * Keeps what the operator typed or picked for a new event, judges whether it is complete and hands
 * it over as one value. Setters store and emit changed(), after which a view reads errorFor() and
 * dateText() again. Errors stay hidden until createEvent() first fails; from then on missingText()
 * judges the current values, while a folder problem is kept in m_nameProblem. The two coroutines
 * can outlive the controller, so they check a QPointer before touching members after a wait.
 */
#include "ui/create_event/create_event_controller.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/background.h"
#include "event/event_files.h"
#include "event/event_storage.h"
#include "event/portable_folder_name.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace glimmora {

CreateEventController::CreateEventController(ChooseFolder chooseFolder, QObject* parent)
    : QObject(parent), m_chooseFolder(std::move(chooseFolder)) {}

void CreateEventController::setEventName(const QString& name) {
    m_eventName = name;
    // The problem was found for the old name and says nothing about the new one.
    m_nameProblem.clear();
    emit changed();
}

void CreateEventController::setClientName(const QString& name) {
    m_clientName = name;
    emit changed();
}

void CreateEventController::setEventDate(QDate day) {
    // A refused day keeps the earlier date and emits nothing. Both ends of the range are accepted.
    if (!day.isValid() || day < firstDate || day > lastDate) {
        return;
    }
    m_eventDate = DateTime::local(day, QTime(0, 0));
    emit changed();
}

void CreateEventController::setCollectPhoneNumber(bool collect) {
    m_collectPhoneNumber = collect;
    emit changed();
}

QString CreateEventController::missingText(Field field) const {
    switch (field) {
    case Field::EventName: {
        // Spaces alone count as no name.
        if (m_eventName.trimmed().isEmpty()) {
            return QStringLiteral("Please enter an event name");
        }
        // A folder Windows cannot hold is refused now, not by the file system later.
        const std::optional<QString> refusal = PortableFolderName::refusal(
            EventFiles::sanitizeFolderName(m_eventName), m_saveLocation.value_or(QString()));
        return refusal.value_or(QString());
    }
    case Field::ClientName:
        return m_clientName.trimmed().isEmpty() ? QStringLiteral("Please enter a client name")
                                                : QString();
    case Field::EventDate:
        return m_eventDate ? QString() : QStringLiteral("Please select an event date");
    case Field::SaveLocation:
        return m_saveLocation ? QString() : QStringLiteral("Please choose a save location");
    }
    return QString();
}

QString CreateEventController::errorFor(Field field) const {
    if (!m_attempted) {
        return QString();
    }
    const QString missing = missingText(field);
    // The folder problem belongs to the name alone, and shows only when the name has no other
    // error.
    return missing.isEmpty() && field == Field::EventName ? m_nameProblem : missing;
}

QString CreateEventController::dateText() const {
    if (!m_eventDate) {
        return QString();
    }
    return dayMonthYearText(m_eventDate->wallClock().date());
}

QDate CreateEventController::pickerStartDate(QDate today) const {
    const QDate start = m_eventDate ? m_eventDate->wallClock().date() : today;
    // With no date chosen and a clock set to 2019, the picker opens on 1 January 2020.
    return std::clamp(start, firstDate, lastDate);
}

QCoro::Task<> CreateEventController::restoreLastSaveLocation() {
    const QPointer<CreateEventController> self(this);
    try {
        const std::optional<QString> location = co_await EventStorage::loadLastEventLocation();
        if (!self || !location) {
            co_return;
        }
        // The check carries its own copy of the path, so it reads nothing from the controller.
        auto exists = [path = *location] { return QFileInfo(path).isDir(); };
        const bool found = co_await runOnDisk(std::move(exists));
        // A location the operator chose meanwhile stays.
        if (self && found && !m_saveLocation) {
            m_saveLocation = location;
            emit changed();
        }
    } catch (const std::exception& e) {
        // A failed restore only leaves the location as it was; the exception does not reach the
        // caller.
        qDebug().noquote() << "Unable to restore last save location:" << errorText(e);
    }
}

QCoro::Task<> CreateEventController::selectSaveLocation() {
    const QPointer<CreateEventController> self(this);
    std::optional<QString> chosen;
    // Calling an empty std::function would throw, so without a chooser nothing is chosen.
    if (m_chooseFolder) {
        chosen = co_await m_chooseFolder(QStringLiteral("Choose Event Save Location"));
    }
    // Cancelling keeps the earlier location.
    if (!self || !chosen || chosen->isEmpty()) {
        co_return;
    }
    // Stored before the save below, so the choice holds for this event even if remembering it
    // fails. No member is used after that wait, so self needs no second check.
    m_saveLocation = chosen;
    m_nameProblem.clear();
    emit changed();
    try {
        co_await EventStorage::saveLastEventLocation(*chosen);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Unable to remember event save location:" << errorText(e);
    }
}

std::optional<NewEventDetails> CreateEventController::createEvent() {
    const bool complete =
        missingText(Field::EventName).isEmpty() && missingText(Field::ClientName).isEmpty() &&
        missingText(Field::EventDate).isEmpty() && missingText(Field::SaveLocation).isEmpty();
    if (!complete) {
        // Later presses emit nothing here: once attempted is set, the errors already follow the
        // values with each change.
        if (!m_attempted) {
            m_attempted = true;
            emit changed();
        }
        return std::nullopt;
    }
    // Told here, beside the name, rather than after the whole design: the folder the design's
    // save would make.
    const QString folderName = EventFiles::sanitizeFolderName(m_eventName.trimmed());
    if (folderName.isEmpty()) {
        m_nameProblem = QStringLiteral("Event name cannot be empty.");
    } else if (QFileInfo::exists(joinPath(*m_saveLocation, folderName))) {
        // A plain file of that name counts too, as exists() does not ask for a folder.
        m_nameProblem = QStringLiteral("An event folder with this name already exists.");
    } else {
        m_nameProblem.clear();
    }
    if (!m_nameProblem.isEmpty()) {
        // All fields are filled in here, so this may be the first failed press; without the flag
        // errorFor() would hide the problem.
        m_attempted = true;
        emit changed();
        return std::nullopt;
    }
    // The date and location can be dereferenced because missingText() found both present.
    return NewEventDetails{m_eventName.trimmed(), m_clientName.trimmed(), *m_eventDate,
                           m_collectPhoneNumber, *m_saveLocation};
}

} // namespace glimmora
