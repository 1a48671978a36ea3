/*
 * Turns the blocking calls of EventFiles and GuestRecords into awaitable tasks. The functions are
 * plain ones that return the task runInBackground gives them. No state, lock or queue is kept
 * here, so a caller that needs one operation finished before the next must await the first.
 */
#include "event/event_storage.h"

#include "base/background.h"
#include "event/guest_records.h"

namespace glimmora {

// Each operation hands its work, which owns copies of the arguments, to runInBackground.

QCoro::Task<EventModel> EventStorage::createEvent(NewEvent request) {
    // The parameter dies when this function returns its task, so a capture by reference would
    // leave the work reading a destroyed object.
    return runInBackground([request] { return EventFiles::createEvent(request); });
}

QCoro::Task<EventModel> EventStorage::loadEvent(QString folder) {
    return runInBackground([folder] { return EventFiles::loadEvent(folder); });
}

QCoro::Task<> EventStorage::saveEvent(EventModel event) {
    // The work returns nothing, so an exception is the one sign that saving failed.
    return runInBackground([event] { EventFiles::saveEvent(event); });
}

QCoro::Task<EventModel> EventStorage::pauseEvent(EventModel event) {
    return runInBackground([event] { return EventFiles::pauseEvent(event); });
}

QCoro::Task<EventModel> EventStorage::resumeEvent(EventModel event) {
    return runInBackground([event] {
        // Outside the try: if resuming fails, the error reaches the caller and the CSV is not
        // touched.
        EventModel resumed = EventFiles::resumeEvent(event);
        try {
            // The returned bool is dropped too, so a false result, like an exception, still yields
            // the resumed event.
            GuestRecords::syncGuestDataFromMetadata(resumed.eventFolderPath(),
                                                    resumed.collectPhoneNumber());
        } catch (const std::exception&) {
            // The next upload or dashboard refresh brings the CSV up to date.
        }
        return resumed;
    });
}

QCoro::Task<EventModel> EventStorage::closeEvent(EventModel event) {
    return runInBackground([event] { return EventFiles::closeEvent(event); });
}

QCoro::Task<QList<EventModel>> EventStorage::listEvents(QString location) {
    return runInBackground([location] { return EventFiles::listEvents(location); });
}

QCoro::Task<> EventStorage::setCurrentEvent(EventModel event) {
    return runInBackground([event] { EventFiles::setCurrentEvent(event); });
}

QCoro::Task<std::optional<EventModel>> EventStorage::loadCurrentEvent() {
    return runInBackground([] { return EventFiles::loadCurrentEvent(); });
}

QCoro::Task<> EventStorage::clearCurrentEvent() {
    return runInBackground([] { EventFiles::clearCurrentEvent(); });
}

QCoro::Task<std::optional<QString>> EventStorage::loadLastEventLocation() {
    return runInBackground([] { return EventFiles::loadLastEventLocation(); });
}

QCoro::Task<> EventStorage::saveLastEventLocation(QString path) {
    return runInBackground([path] { EventFiles::saveLastEventLocation(path); });
}

QCoro::Task<bool> EventStorage::syncGuestDataFromMetadata(QString eventFolder,
                                                          bool collectPhoneNumber) {
    // Unlike in resumeEvent, the result and any exception reach the caller. Overlapping calls each
    // start their own work, whereas GuestCsvSynchronizer::sync lets one rebuild answer several
    // waiting requests.
    return runInBackground([eventFolder, collectPhoneNumber] {
        return GuestRecords::syncGuestDataFromMetadata(eventFolder, collectPhoneNumber);
    });
}

QCoro::Task<std::optional<QList<GuestExportRecord>>>
EventStorage::syncGuestDataForExport(QString eventFolder, bool collectPhoneNumber) {
    // Test the optional before the list: an empty list is still a result, not a failed rebuild.
    return runInBackground([eventFolder, collectPhoneNumber] {
        return GuestRecords::syncGuestDataForExport(eventFolder, collectPhoneNumber);
    });
}

QCoro::Task<int> EventStorage::countEventPhotos(QString eventFolder) {
    return runInBackground([eventFolder] { return GuestRecords::countEventPhotos(eventFolder); });
}

} // namespace glimmora
