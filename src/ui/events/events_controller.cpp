/*
 * Runs the loading of a folder's events as coroutines on top of EventStorage. Restoring and
 * selecting each take a new number from m_request, and an answer is used only if its number is
 * still the current one. Since the controller can be destroyed during a wait, a QPointer is
 * checked before members are touched again. Both routes go through list, which publishes the
 * events first and leaves the photo counts to follow with a second changed signal.
 */
#include "ui/events/events_controller.h"

#include "base/app_error.h"
#include "base/background.h"
#include "event/event_storage.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

#include <exception>
#include <vector>

namespace glimmora {

EventsController::EventsController(ChooseFolder chooseFolder, QObject* parent)
    : QObject(parent), m_chooseFolder(std::move(chooseFolder)) {}

// An event whose count failed is missing from the hash. Checking contains keeps it apart from a
// real count of 0, which value() would return for both.
std::optional<int> EventsController::photoCount(const QString& eventId) const {
    if (!m_photoCounts || !m_photoCounts->contains(eventId)) {
        return std::nullopt;
    }
    return m_photoCounts->value(eventId);
}

// Loading is tested before the events because m_events still holds the previous folder's list
// during a load.
EventsController::Content EventsController::content() const {
    if (!m_location) {
        return Content::NoLocation;
    }
    if (m_loading) {
        return Content::Loading;
    }
    return m_events.isEmpty() ? Content::Empty : Content::Events;
}

QString EventsController::photoCountText(int count) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("Photo")
                                                             : QStringLiteral("Photos"));
}

QString EventsController::dateText(const EventModel& event) {
    return event.eventDate().wallClock().date().toString(QStringLiteral("dd/MM/yyyy"));
}

// An exception from listEvents passes to the caller before any member is changed. The location is
// taken by value so that it outlives the wait.
QCoro::Task<bool> EventsController::list(QString location, int request) {
    const QPointer<EventsController> self(this);
    QList<EventModel> events = co_await EventStorage::listEvents(location);
    // A newer request answers for the screen; this one's events belong to another folder.
    if (!self || request != m_request) {
        co_return false;
    }
    m_events = std::move(events);
    m_photoCounts.reset();
    m_loading = false;
    emit changed();
    // Not awaited, so the list is done as soon as its events are shown, however long the counting
    // takes.
    QCoro::connect(countPhotos(m_events, request), this, [] {});
    co_return true;
}

QCoro::Task<> EventsController::countPhotos(QList<EventModel> events, int request) {
    const QPointer<EventsController> self(this);
    // Every count starts at once; they are collected in order.
    std::vector<QCoro::Task<int>> counting;
    for (const EventModel& event : events) {
        counting.push_back(EventStorage::countEventPhotos(event.eventFolderPath()));
    }
    QHash<QString, int> counts;
    for (size_t i = 0; i < counting.size(); ++i) {
        // Caught inside the loop, so one unreadable folder costs only its own count.
        try {
            counts.insert(events.at(qsizetype(i)).eventId(), co_await std::move(counting[i]));
        } catch (const std::exception& e) {
            qDebug().noquote() << "Unable to count event photos:" << errorText(e);
        }
    }
    if (self && request == m_request) {
        m_photoCounts = std::move(counts);
        emit changed();
    }
}

// Failures here are only logged, as the operator has not asked for anything yet.
QCoro::Task<> EventsController::restoreLastEventLocation() {
    const QPointer<EventsController> self(this);
    const int request = ++m_request;
    std::optional<QString> location;
    try {
        location = co_await EventStorage::loadLastEventLocation();
    } catch (const std::exception& e) {
        qDebug().noquote() << "Unable to restore last event location:" << errorText(e);
    }
    if (!self || !location || request != m_request) {
        co_return;
    }
    // Holds its own copy of the path, because the check runs through runOnDisk and not on this
    // object.
    auto exists = [path = *location] { return QFileInfo(path).isDir(); };
    const bool found = co_await runOnDisk(std::move(exists));
    if (!self || !found || request != m_request) {
        co_return;
    }
    m_location = location;
    m_loading = true;
    emit changed();
    std::optional<QString> failure;
    try {
        co_await list(*location, request);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (self && failure && request == m_request) {
        qDebug().noquote() << "Unable to restore last event location:" << *failure;
        // No folder shown rather than a folder that seems empty.
        m_location.reset();
        m_loading = false;
        emit changed();
    }
}

QCoro::Task<> EventsController::selectEventLocation() {
    const QPointer<EventsController> self(this);
    std::optional<QString> chosen;
    if (m_chooseFolder) {
        chosen = co_await m_chooseFolder(QStringLiteral("Select Event Save Location"));
    }
    if (!self || !chosen || chosen->isEmpty()) {
        co_return;
    }
    // Taken only once a folder is chosen, so cancelling the dialog leaves a running restore valid.
    const int request = ++m_request;
    // Kept for a failed load, since m_location changes at once to show the new choice.
    const std::optional<QString> previous = m_location;
    const QList<EventModel> previousEvents = m_events;
    m_location = chosen;
    m_loading = true;
    emit changed();
    // Carries the error out of the catch block, where co_await is not allowed.
    std::optional<QString> failure;
    try {
        co_await EventStorage::saveLastEventLocation(*chosen);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        auto exists = [path = *chosen] { return QFileInfo(path).isDir(); };
        const bool listable = co_await runOnDisk(std::move(exists));
        if (!self) {
            co_return;
        }
        // A folder that is there is listed all the same; only the memory of it is lost.
        if (listable) {
            qDebug().noquote() << "Unable to remember event location:" << *failure;
            failure.reset();
        }
    }
    if (!failure) {
        try {
            co_await list(*chosen, request);
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
    }
    // A failure of an outdated request is dropped silently, since a newer choice now owns the
    // state.
    if (!self || !failure || request != m_request) {
        co_return;
    }
    // The row and the cards must agree: the folder whose events are still shown comes back.
    m_location = previous;
    // The photo counts need no restoring: list resets them only after a successful listing, so
    // they still belong to these events.
    m_events = previous ? previousEvents : QList<EventModel>();
    m_loading = false;
    emit changed();
    emit notice(QStringLiteral("Unable to load events: ") + *failure);
}

} // namespace glimmora
