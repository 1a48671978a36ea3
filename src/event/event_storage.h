#pragma once

#include "event/event_files.h"
#include "event/event_model.h"
#include "event/guest_export_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace glimmora {

// Asynchronous operations on event folders, the current-event pointer, the last event location,
// guest records and the guest CSV. Stateless: the disk work runs off the UI thread and each
// operation resumes its caller on the caller's thread. Errors arrive as AppError.
class EventStorage {
public:
    static QCoro::Task<EventModel> createEvent(NewEvent request);
    static QCoro::Task<EventModel> loadEvent(QString folder);
    static QCoro::Task<> saveEvent(EventModel event);
    static QCoro::Task<EventModel> pauseEvent(EventModel event);
    // Also brings the guest CSV up to date; a CSV that cannot be rebuilt now is left for the next
    // upload or refresh.
    static QCoro::Task<EventModel> resumeEvent(EventModel event);
    static QCoro::Task<EventModel> closeEvent(EventModel event);
    static QCoro::Task<QList<EventModel>> listEvents(QString location);

    static QCoro::Task<> setCurrentEvent(EventModel event);
    static QCoro::Task<std::optional<EventModel>> loadCurrentEvent();
    static QCoro::Task<> clearCurrentEvent();

    static QCoro::Task<std::optional<QString>> loadLastEventLocation();
    static QCoro::Task<> saveLastEventLocation(QString path);

    // See GuestRecords; the phone setting is the event's, as its caller holds it.
    static QCoro::Task<bool> syncGuestDataFromMetadata(QString eventFolder,
                                                       bool collectPhoneNumber);
    // The same rebuild, then the records an export writes; nothing when the rebuild failed.
    static QCoro::Task<std::optional<QList<GuestExportRecord>>>
    syncGuestDataForExport(QString eventFolder, bool collectPhoneNumber);
    static QCoro::Task<int> countEventPhotos(QString eventFolder);
};

} // namespace glimmora
