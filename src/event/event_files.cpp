/*
 * Creates, loads, saves and lists events, each a folder whose JSON document decides its state. A
 * pointer file in the application's folder names the running event: saveEvent writes or clears it
 * after writing the document, and loadCurrentEvent believes it only as far as the event's own
 * folder confirms it. Event documents are validated before a model is built from them, and a .bak
 * copy beside the file serves when the main one fails. A new event is assembled in a staging
 * folder and renamed into place, so a half-written one never appears under its final name.
 */
#include "event/event_files.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/file_system.h"
#include "event/event_document.h"
#include "event/event_folder_names.h"
#include "event/guest_csv_format.h"
#include "event/portable_folder_name.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace glimmora {

namespace {

// Returns the changed copy, which callers must use from then on; the event passed in keeps its old
// status and time. Going through saveEvent also brings the current-event pointer in line with the
// new status.
EventModel saveWithStatus(const EventModel& event, EventStatus status) {
    const EventModel changed =
        event.copyWith({.status = status, .updatedAt = DateTime::nowLocal()});
    EventFiles::saveEvent(changed);
    return changed;
}

// A new event's folder, its photos folder, "event.json" and a guest CSV of only the header.
void writeEventPackage(const QString& folder, const EventModel& event) {
    FileSystem::createDirectories(folder);
    FileSystem::createDirectories(joinPath(folder, EventFolderNames::photosFolder));
    AtomicFile::writeString(joinPath(folder, EventFolderNames::eventDocument), event.toJsonString(),
                            false);
    FileSystem::writeDurably(joinPath(folder, EventFolderNames::guestCsv),
                             (GuestCsvFormat::header(event.collectPhoneNumber()) + u'\n').toUtf8());
    // Checked while the package is still in staging, so an incomplete one raises before the
    // rename.
    if (!FileSystem::isFile(joinPath(folder, EventFolderNames::eventDocument)) ||
        !FileSystem::isFile(joinPath(folder, EventFolderNames::guestCsv)) ||
        !FileSystem::isDirectory(joinPath(folder, EventFolderNames::photosFolder))) {
        throw AppError::plain(QStringLiteral("Event package creation was incomplete."));
    }
}

} // namespace

EventModel EventFiles::readEventModelFromFile(const QString& file) {
    const Json document = parseJson(FileSystem::readAll(file));
    validateEventJson(document);
    return EventModel::fromJson(document);
}

// A readable document is returned without writing anything. Otherwise the backup is read and
// written back as the document, so loading an event can change its folder.
EventModel EventFiles::loadEvent(const QString& folder) {
    const QString document = joinPath(folder, EventFolderNames::eventDocument);
    const QString backup = document + QStringLiteral(".bak");
    // Held across read and repair so a write in progress is never mistaken for a broken file.
    const std::lock_guard guard(AtomicFile::lockFor(document));

    QString error;
    if (FileSystem::exists(document)) {
        try {
            return readEventModelFromFile(document);
        } catch (const std::exception& e) {
            error = errorText(e);
        }
    } else {
        // Built only for its text, which is raised further down if the backup fails as well.
        error = AppError::plain(
                    QStringLiteral("event.json was not found in the selected event folder."))
                    .text();
    }

    std::optional<EventModel> fromBackup;
    if (FileSystem::exists(backup)) {
        try {
            fromBackup = readEventModelFromFile(backup);
        } catch (const std::exception&) {
        }
    }
    if (!fromBackup) {
        // Reports why the document itself failed; the backup's own error is dropped.
        throw AppError::plain(QStringLiteral("Unable to load event data. ") + error);
    }
    try {
        AtomicFile::writeString(document, fromBackup->toJsonString());
    } catch (const std::exception&) {
        // The backup still serves the next read.
    }
    return *fromBackup;
}

void EventFiles::saveEvent(const EventModel& event) {
    if (!FileSystem::isDirectory(event.eventFolderPath())) {
        throw AppError::plain(
            QStringLiteral("Cannot save event because its event folder does not exist."));
    }
    AtomicFile::writeString(joinPath(event.eventFolderPath(), EventFolderNames::eventDocument),
                            event.toJsonString());
    // There is one pointer for the whole application and it follows the latest save: a running
    // event takes it over, a paused or closed one leaves it empty.
    if (event.status() == EventStatus::Running) {
        setCurrentEvent(event);
    } else {
        clearCurrentEvent();
    }
}

EventModel EventFiles::pauseEvent(const EventModel& event) {
    if (event.status() == EventStatus::Closed) {
        throw AppError::state(QStringLiteral("A closed event cannot be paused."));
    }
    return saveWithStatus(event, EventStatus::Paused);
}

EventModel EventFiles::resumeEvent(const EventModel& event) {
    if (event.status() == EventStatus::Closed) {
        throw AppError::state(QStringLiteral("A closed event cannot be resumed."));
    }
    return saveWithStatus(event, EventStatus::Running);
}

// Closing has no check of its own, so closing a closed event just renews its update time.
// pauseEvent and resumeEvent refuse a closed event, which makes this the final status.
EventModel EventFiles::closeEvent(const EventModel& event) {
    return saveWithStatus(event, EventStatus::Closed);
}

EventModel EventFiles::createEvent(const NewEvent& request) {
    const QString folderName = sanitizeFolderName(request.eventName);
    // Tested after cleaning, since a name such as "..." is not empty but leaves nothing to call a
    // folder.
    if (folderName.isEmpty()) {
        throw AppError::plain(QStringLiteral("Event name cannot be empty."));
    }
    // Refused here too, not by the file system halfway through: the screen checks first.
    if (const std::optional<QString> refusal =
            PortableFolderName::refusal(folderName, request.saveLocation)) {
        throw AppError::plain(*refusal + u'.');
    }
    if (!FileSystem::isDirectory(request.saveLocation)) {
        FileSystem::createDirectories(request.saveLocation);
    }
    const QString finalFolder = joinPath(request.saveLocation, folderName);
    if (FileSystem::exists(finalFolder)) {
        throw AppError::plain(QStringLiteral("An event folder with this name already exists."));
    }
    const QString eventId = generateEventId();
    // Staging lies in the same location as the final folder, so the rename moves a directory entry
    // instead of copying files.
    const QString staging =
        joinPath(request.saveLocation, EventFolderNames::stagingFolder(folderName, eventId));
    if (FileSystem::exists(staging)) {
        FileSystem::removeRecursively(staging);
    }

    const DateTime now = DateTime::nowLocal();
    // The document already names the final folder although it is first written in staging; it
    // needs no rewriting after the rename.
    const EventModel event(EventModel::Fields{
        .eventId = eventId,
        .eventName = request.eventName,
        .clientName = request.clientName,
        .eventDate = request.eventDate,
        .eventFolderPath = finalFolder,
        .collectPhoneNumber = request.collectPhoneNumber,
        .status = EventStatus::Running,
        .createdAt = now,
        .updatedAt = now,
        .design = request.design,
        .ai = EventAiSettings(),
    });

    try {
        // The order matters: the package is complete before it gets its final name, and the
        // pointer is set last, when the folder it names exists.
        writeEventPackage(staging, event);
        FileSystem::rename(staging, finalFolder);
        FileSystem::syncDirectory(request.saveLocation);
        setCurrentEvent(event);
    } catch (...) {
        if (FileSystem::exists(staging)) {
            // A failed cleanup is swallowed here so that the caller gets the error that stopped
            // the creation.
            try {
                FileSystem::removeRecursively(staging);
            } catch (const AppError&) {
            }
        }
        throw;
    }
    return event;
}

QList<EventModel> EventFiles::listEvents(const QString& location) {
    if (!FileSystem::isDirectory(location)) {
        return {};
    }
    QStringList folders;
    std::error_code error;
    std::filesystem::directory_iterator it(FileSystem::toPath(location), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        // The link test comes first because is_directory follows links and would accept one that
        // leads to a folder.
        if (it->is_symlink(typeError) || !it->is_directory(typeError)) {
            continue;
        }
        const QString path = FileSystem::fromPath(it->path());
        if (!lastPathPart(path).startsWith(u'.')) {
            folders.append(path);
        }
    }
    // An error ends the loop early, so it is raised here rather than passing off a partial list as
    // the whole.
    if (error) {
        throw AppError::fileSystem(
            QStringLiteral("Directory listing failed, path = '%1' (OS Error: %2)")
                .arg(location, QString::fromLocal8Bit(error.message().c_str())));
    }

    QList<EventModel> events;
    events.reserve(folders.size());
    for (const QString& folder : folders) {
        try {
            events.append(loadEvent(folder));
        } catch (const std::exception&) {
            // A folder that holds no readable event is not an event.
        }
    }
    // Newest change first; events with equal times keep the order the directory gave them.
    std::stable_sort(events.begin(), events.end(), [](const EventModel& a, const EventModel& b) {
        return a.updatedAt() > b.updatedAt();
    });
    return events;
}

void EventFiles::setCurrentEvent(const EventModel& event) {
    AtomicFile::writeString(currentEventFile(), event.toJsonString());
}

void EventFiles::clearCurrentEvent() {
    const QString pointer = currentEventFile();
    const std::lock_guard guard(AtomicFile::lockFor(pointer));
    FileSystem::removeQuietly(pointer);
    FileSystem::removeQuietly(pointer + QStringLiteral(".tmp"));
    // The backup has to go too: loadCurrentEvent falls back to it and would bring the cleared
    // event back.
    FileSystem::removeQuietly(pointer + QStringLiteral(".bak"));
}

// The pointer holds a full copy of the event, but only its folder and id are used. The event
// returned is read afresh from its folder, so a status changed there wins over the copy.
std::optional<EventModel> EventFiles::loadCurrentEvent() {
    const QString pointer = currentEventFile();
    std::optional<EventModel> named;
    for (const QString& candidate : {pointer, pointer + QStringLiteral(".bak")}) {
        if (!FileSystem::exists(candidate)) {
            continue;
        }
        try {
            named = readEventModelFromFile(candidate);
            break;
        } catch (const std::exception&) {
        }
    }
    if (named) {
        try {
            EventModel event = loadEvent(named->eventFolderPath());
            // The id guards against another event now standing in the same folder.
            if (event.eventId() == named->eventId() && event.status() == EventStatus::Running) {
                setCurrentEvent(event);
                return event;
            }
        } catch (const std::exception&) {
        }
    }
    // Reached when no pointer could be read, or when its event is unreadable, different or no
    // longer running. Clearing it spares the next call the same failed attempt.
    clearCurrentEvent();
    return std::nullopt;
}

std::optional<QString> EventFiles::loadLastEventLocation() {
    const QString file = lastEventLocationFile();
    // The backup is tried not only when the file is missing or broken, but also when the folder it
    // names is gone.
    for (const QString& candidate : {file, file + QStringLiteral(".bak")}) {
        try {
            if (!FileSystem::exists(candidate)) {
                continue;
            }
            const Json json = parseJson(FileSystem::readAll(candidate));
            const QString path = jsonText(jsonMember(json, "path")).trimmed();
            if (!path.isEmpty() && FileSystem::isDirectory(path)) {
                return path;
            }
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

void EventFiles::saveLastEventLocation(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) {
        throw AppError::argument(QStringLiteral("Event location cannot be empty."));
    }
    if (!FileSystem::isDirectory(trimmed)) {
        throw AppError::plain(QStringLiteral("Selected event location does not exist."));
    }
    Json json = Json::object();
    json["path"] = jsonString(trimmed);
    json["updatedAt"] = jsonString(DateTime::nowUtc().toIsoString());
    AtomicFile::writeString(lastEventLocationFile(), dumpJson(json));
}

// For example, " Anna / Ben?  2024. " is trimmed, becomes "Anna _ Ben_  2024." and then "Anna _
// Ben_ 2024.", and ends as "Anna _ Ben_ 2024". Trailing dots and spaces go last, when tabs and
// other whitespace have already become plain spaces that the pattern matches. The result may be
// empty, which createEvent refuses.
QString EventFiles::sanitizeFolderName(const QString& name) {
    static const QRegularExpression reserved(QStringLiteral(R"([<>:"/\\|?*])"));
    static const QRegularExpression whitespace(QStringLiteral(R"(\s+)"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression trailing(QStringLiteral(R"([. ]+$)"));
    QString folder = name.trimmed();
    folder.replace(reserved, QStringLiteral("_"));
    folder.replace(whitespace, QStringLiteral(" "));
    folder.remove(trailing);
    return folder;
}

QString EventFiles::generateEventId() {
    // Two events made in the same microsecond still get different ids.
    static std::atomic<qint64> last{0};
    qint64 id = DateTime::nowUtc().microsecondsSinceEpoch();
    qint64 previous = last.load();
    while (true) {
        // With 1000 as the last id and a clock at 1000, or set back to 990, the next id is 1001.
        // If another thread gets in first, the exchange fails and reloads previous, and the loop
        // computes again from that newer value.
        const qint64 next = std::max(id, previous + 1);
        if (last.compare_exchange_weak(previous, next)) {
            id = next;
            break;
        }
    }
    return QString::number(id);
}

QString EventFiles::currentEventFile() {
    return joinPath(applicationFilesFolder(), EventFolderNames::currentEventPointer);
}

QString EventFiles::lastEventLocationFile() {
    return joinPath(applicationFilesFolder(), EventFolderNames::lastEventLocation);
}

} // namespace glimmora
