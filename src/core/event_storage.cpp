/*
 * Gives the blocking EventFiles and GuestRecords calls an awaitable form: each method runs one of
 * them on the global thread pool through runInBackground and passes on its result. No lock or
 * queue is added here, so calls that are not awaited one after another may overlap on the same
 * files. An exception from the file code reaches the caller at its co_await.
 */
#include "event_storage.h"

#include "background.h"
#include "guest_records.h"

namespace glimmora {

// Arguments are taken by value: the coroutine frame must own them across the wait.

QCoro::Task<EventModel> EventStorage::createEvent(NewEvent request) {
    // The lambda copies the argument once more, so the pool thread works on its own data and does
    // not read this frame.
    co_return co_await runInBackground([request] { return EventFiles::createEvent(request); });
}

QCoro::Task<EventModel> EventStorage::loadEvent(QString folder) {
    co_return co_await runInBackground([folder] { return EventFiles::loadEvent(folder); });
}

// Only completion is reported, so a failed save shows itself as an exception and only to a caller
// that awaits the task.
QCoro::Task<> EventStorage::saveEvent(EventModel event) {
    co_await runInBackground([event] { EventFiles::saveEvent(event); });
}

// The work gets a copy, so the caller's model stays as it was; the caller has to go on with the
// returned one. The same holds for resumeEvent and closeEvent.
QCoro::Task<EventModel> EventStorage::pauseEvent(EventModel event) {
    co_return co_await runInBackground([event] { return EventFiles::pauseEvent(event); });
}

QCoro::Task<EventModel> EventStorage::resumeEvent(EventModel event) {
    co_return co_await runInBackground([event] { return EventFiles::resumeEvent(event); });
}

QCoro::Task<EventModel> EventStorage::closeEvent(EventModel event) {
    co_return co_await runInBackground([event] { return EventFiles::closeEvent(event); });
}

QCoro::Task<QList<EventModel>> EventStorage::listEvents(QString location) {
    co_return co_await runInBackground([location] { return EventFiles::listEvents(location); });
}

QCoro::Task<> EventStorage::setCurrentEvent(EventModel event) {
    co_await runInBackground([event] { EventFiles::setCurrentEvent(event); });
}

QCoro::Task<std::optional<EventModel>> EventStorage::loadCurrentEvent() {
    co_return co_await runInBackground([] { return EventFiles::loadCurrentEvent(); });
}

QCoro::Task<> EventStorage::clearCurrentEvent() {
    co_await runInBackground([] { EventFiles::clearCurrentEvent(); });
}

QCoro::Task<std::optional<QString>> EventStorage::loadLastEventLocation() {
    co_return co_await runInBackground([] { return EventFiles::loadLastEventLocation(); });
}

QCoro::Task<> EventStorage::saveLastEventLocation(QString path) {
    co_await runInBackground([path] { EventFiles::saveLastEventLocation(path); });
}

// False means that the CSV or the photo listing could not be read, or the new CSV not written; a
// missing event folder or an unknown CSV header raises instead.
QCoro::Task<bool> EventStorage::syncGuestDataFromMetadata(QString eventFolder) {
    co_return co_await runInBackground(
        [eventFolder] { return GuestRecords::syncGuestDataFromMetadata(eventFolder); });
}

// A missing Photos folder gives an empty list, but a listing that fails raises; countEventPhotos
// gives 0 in both cases.
QCoro::Task<QList<GuestExportRecord>> EventStorage::loadGuestExportRecords(QString eventFolder) {
    co_return co_await runInBackground(
        [eventFolder] { return GuestRecords::loadGuestExportRecords(eventFolder); });
}

QCoro::Task<int> EventStorage::countEventPhotos(QString eventFolder) {
    co_return co_await runInBackground(
        [eventFolder] { return GuestRecords::countEventPhotos(eventFolder); });
}

} // namespace glimmora
