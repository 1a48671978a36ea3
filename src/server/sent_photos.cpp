/*
 * Tells each sending device what became of its photos and answers its requests for the finished
 * keepsake. stored() remembers a photo, queues its keepsake and has its moderation status read;
 * later changes of either are sent to the device, and deviceConnected() repeats what is known.
 * Files are read on the disk threads, so after each co_await the code checks that this object and,
 * where it matters, the folder and the entry are still there. m_sent and m_order hold the same
 * submission ids and must change together.
 */
#include "server/sent_photos.h"

#include "base/app_error.h"
#include "base/background.h"
#include "base/file_system.h"
#include "base/json_values.h"
#include "event/event_folder_names.h"
#include "event/photo_record.h"
#include "event/photo_submission.h"
#include "server/device_registry.h"
#include "server/event_session.h"
#include "server/keepsake_queue.h"
#include "server/request_query.h"

#include <QDebug>
#include <QPointer>

#include <optional>

namespace glimmora {

namespace {

HttpResponse keepsakeNotFound() {
    return HttpResponse::text(404, "Keepsake not found");
}

PhotoModerationState readModeration(const QString& eventFolder) {
    PhotoModeration::Loaded loaded = PhotoModeration::read(eventFolder);
    if (loaded.notice) {
        qDebug().noquote() << "Photo status:" << *loaded.notice;
    }
    return loaded.state;
}

} // namespace

SentPhotos::SentPhotos(const EventSession& session, DeviceRegistry& devices,
                       KeepsakeQueue& keepsakes, QObject* parent)
    : QObject(parent), m_session(session), m_devices(devices), m_keepsakes(keepsakes) {
    connect(&m_keepsakes, &KeepsakeQueue::finished, this, &SentPhotos::keepsakeFinished);
}

QString SentPhotos::statusOf(const PhotoModerationState& moderation, const QString& photoFileName) {
    // The wall is asked first; a photo neither on it nor waiting counts as not shown.
    if (moderation.shownOnWall(photoFileName)) {
        return onWallStatus;
    }
    return moderation.waiting(photoFileName) ? waitingStatus : notShownStatus;
}

bool SentPhotos::servesFolder(const QString& eventFolder) const {
    // After forget() both texts could be empty and equal, so an empty folder is refused outright.
    return !eventFolder.isEmpty() && eventFolder == m_eventFolder;
}

// Clearing the folder also makes status reads still under way drop their result, as servesFolder()
// then fails.
void SentPhotos::forget() {
    m_sent.clear();
    m_order.clear();
    m_eventFolder.clear();
}

void SentPhotos::stored(const QString& eventFolder, const QString& submissionId,
                        const QString& deviceId) {
    if (eventFolder != m_eventFolder) {
        forget();
        m_eventFolder = eventFolder;
    }
    // A submission stored again keeps its place in the order, but its entry below starts afresh
    // with no status, so its sender is told again.
    if (!m_sent.contains(submissionId)) {
        m_order.append(submissionId);
    }
    m_sent.insert(submissionId,
                  {deviceId, EventFolderNames::photoFileName(submissionId), QString(), false});
    // The oldest photos are forgotten first. Their senders get no more messages, but
    // answerKeepsake() still serves them, as it reads the files.
    while (m_order.size() > rememberedLimit) {
        m_sent.remove(m_order.takeFirst());
    }
    // A full backlog is no failure here: the request for the keepsake queues it again.
    m_keepsakes.enqueue(eventFolder, submissionId);
    tellStored(eventFolder, submissionId);
}

// The texts are taken by value, since the caller's references may be gone once the coroutine has
// suspended.
QCoro::Task<> SentPhotos::tellStored(QString eventFolder, QString submissionId) {
    QPointer<SentPhotos> self(this);
    const auto read = [eventFolder] { return readModeration(eventFolder); };
    const PhotoModerationState moderation = co_await runOnDisk(read);
    if (!self || !servesFolder(eventFolder) || !m_sent.contains(submissionId)) {
        co_return;
    }
    Sent& sent = m_sent[submissionId];
    // A status already set came from moderationChanged() while this read was under way; it is
    // kept, as this read may be older.
    if (sent.status.isEmpty()) {
        sent.status = statusOf(moderation, sent.photoFileName);
        sendStatus(submissionId, sent);
    }
}

QCoro::Task<> SentPhotos::moderationChanged() {
    if (m_eventFolder.isEmpty() || m_sent.isEmpty()) {
        co_return;
    }
    QPointer<SentPhotos> self(this);
    const QString eventFolder = m_eventFolder;
    const auto read = [eventFolder] { return readModeration(eventFolder); };
    const PhotoModerationState moderation = co_await runOnDisk(read);
    if (!self || !servesFolder(eventFolder)) {
        co_return;
    }
    for (auto entry = m_sent.begin(); entry != m_sent.end(); ++entry) {
        const QString status = statusOf(moderation, entry->photoFileName);
        // Only differences are sent. A photo with no status yet differs from every real one, so
        // this may be its first message, and tellStored() then stays silent.
        if (status != entry->status) {
            entry->status = status;
            sendStatus(entry.key(), *entry);
        }
    }
}

void SentPhotos::deviceConnected(const QString& deviceId) {
    for (const QString& submissionId : std::as_const(m_order)) {
        // The lookup with [] would insert a missing id; it finds each one because both containers
        // hold the same ids.
        const Sent& sent = m_sent[submissionId];
        if (sent.deviceId != deviceId) {
            continue;
        }
        // With no status yet there is nothing to repeat: tellStored() sends it when its read is
        // done.
        if (!sent.status.isEmpty()) {
            sendStatus(submissionId, sent);
        }
        if (sent.keepsakeReady) {
            sendKeepsakeReady(submissionId, sent);
        }
    }
}

void SentPhotos::keepsakeFinished(const QString& eventFolder, const QString& submissionId,
                                  bool made) {
    // The queue also reports keepsakes asked for through answerKeepsake() whose photos are not
    // remembered here, for example after a restart. Those devices learn the result by asking
    // again.
    if (!made || !servesFolder(eventFolder) || !m_sent.contains(submissionId)) {
        return;
    }
    Sent& sent = m_sent[submissionId];
    sent.keepsakeReady = true;
    sendKeepsakeReady(submissionId, sent);
}

void SentPhotos::sendStatus(const QString& submissionId, const Sent& sent) {
    Json message = Json::object();
    message["type"] = "photo_status";
    message["submissionId"] = jsonString(submissionId);
    message["status"] = jsonString(sent.status);
    m_devices.send(sent.deviceId, QString::fromUtf8(dumpJson(message)));
}

void SentPhotos::sendKeepsakeReady(const QString& submissionId, const Sent& sent) {
    Json message = Json::object();
    message["type"] = "keepsake_ready";
    message["submissionId"] = jsonString(submissionId);
    m_devices.send(sent.deviceId, QString::fromUtf8(dumpJson(message)));
}

// Query and reply are copies held by the coroutine, so the answer can be sent after the disk work.
QCoro::Task<> SentPhotos::answerKeepsake(QUrlQuery query, HttpReply reply) {
    const QString deviceId =
        RequestQuery::trimmedValue(query, QStringLiteral("deviceId")).value_or(QString());
    // The id becomes part of file paths, so it is reduced to plain characters first: "../x" turns
    // into "___x".
    const QString submissionId = DeviceRegistry::sanitizeClientId(
        RequestQuery::value(query, QStringLiteral("submissionId")).value_or(QString()));
    const QString eventFolder = m_session.eventFolderPath().value_or(QString());
    const QString eventId = m_session.eventId().value_or(QString());
    // Only the device that sent the photo, in this session, learns that it exists.
    if (!m_session.hasValidToken(query) || deviceId.isEmpty() || !m_devices.isAdmitted(deviceId) ||
        submissionId.isEmpty() || eventFolder.isEmpty()) {
        // Each refusal gives the same 404, so the answer does not tell a wrong token from a
        // missing photo.
        reply.send(keepsakeNotFound());
        co_return;
    }
    struct Found {
        bool sender = false;
        std::optional<QByteArray> png;
    };
    // Runs on a disk thread and therefore works on copies, not on members.
    const auto look = [eventFolder, eventId, submissionId, deviceId] {
        Found found;
        try {
            const PhotoSubmission files(eventFolder, submissionId);
            if (!files.complete()) {
                return found;
            }
            const std::optional<PhotoRecord> record = PhotoRecord::readFile(files.recordFile());
            if (!record || record->deviceId != deviceId || record->eventId != eventId) {
                return found;
            }
            // Set before the picture is read. If that read throws, the sender is still known, and
            // the request goes on to queue a render instead of ending in a 404.
            found.sender = true;
            if (const std::optional<QString> file =
                    KeepsakeQueue::readyFile(eventFolder, submissionId)) {
                found.png = FileSystem::readAll(*file);
            }
        } catch (const std::exception& e) {
            qDebug().noquote() << "Keepsake not read:" << submissionId << errorText(e);
        }
        return found;
    };
    QPointer<SentPhotos> self(this);
    const Found found = co_await runOnDisk(look);
    if (!found.sender || !self) {
        reply.send(keepsakeNotFound());
        co_return;
    }
    if (found.png) {
        HttpResponse response;
        response.status = 200;
        // The same address gives another picture once the design changes, so the browser must not
        // keep this one.
        response.headers = {{"Content-Type", "image/png"}, {"Cache-Control", "no-store"}};
        response.body = *found.png;
        reply.send(response);
        co_return;
    }
    // A full backlog makes it later: the device asks again.
    if (m_keepsakes.renders()) {
        // Repeated requests are harmless: a submission already queued is not added twice. 202
        // tells the device that the picture is not there yet; without a renderer it gets a 404.
        m_keepsakes.enqueue(eventFolder, submissionId);
        Json body = Json::object();
        body["status"] = "rendering";
        reply.send(HttpResponse::json(202, body));
        co_return;
    }
    reply.send(keepsakeNotFound());
}

} // namespace glimmora
