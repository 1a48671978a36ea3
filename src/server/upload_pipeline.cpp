#include "server/upload_pipeline.h"

#include "base/app_error.h"
#include "base/background.h"
#include "base/date_time.h"
#include "base/json_values.h"
#include "base/utf8.h"
#include "event/event_folder_names.h"
#include "event/guest_csv_synchronizer.h"
#include "event/photo_record.h"
#include "event/photo_submission.h"
#include "net/multipart_reader.h"
#include "server/ai_upload_handler.h"
#include "server/device_registry.h"
#include "server/event_session.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>

namespace glimmora {

namespace {

constexpr int duplicateWaitRounds = 50;
constexpr int duplicateWaitMs = 100;

HttpResponse storedAnswer(const QString& fileName, bool csvSynced, bool replayed) {
    Json body = Json::object();
    body["status"] = "success";
    body["message"] = replayed    ? "Photo already uploaded successfully"
                      : csvSynced ? "Photo uploaded successfully"
                                  : "Photo uploaded successfully. Guest data sync is pending.";
    body["fileName"] = jsonString(fileName);
    body["csvSynced"] = csvSynced;
    body["replayed"] = replayed;
    return HttpResponse::json(200, body);
}

// Removes the submission's key when the request that owns it ends, however it ends.
class InFlightKey {
public:
    InFlightKey(QSet<QString>& set, QString key) : m_set(set), m_key(std::move(key)) {}
    ~InFlightKey() { m_set.remove(m_key); }
    InFlightKey(const InFlightKey&) = delete;
    InFlightKey& operator=(const InFlightKey&) = delete;

private:
    QSet<QString>& m_set;
    QString m_key;
};

} // namespace

UploadPipeline::UploadPipeline(const EventSession& session, const DeviceRegistry& devices,
                               QObject* parent)
    : QObject(parent), m_session(session), m_devices(devices),
      m_csv(new GuestCsvSynchronizer(this)) {}

QCoro::Task<> UploadPipeline::handle(UploadRequest request, HttpReply reply) {
    if (!m_session.hasValidToken(request.query) || !m_devices.isConnectedDevice(request.query)) {
        Json body = Json::object();
        body["status"] = "denied";
        body["message"] = "Device connection is not active";
        reply.send(HttpResponse::json(403, body));
        co_return;
    }
    HttpResponse response;
    try {
        response = co_await answer(std::move(request));
    } catch (const std::exception& e) {
        response = HttpResponse::text(500, ("Upload failed: " + errorText(e)).toUtf8());
    }
    reply.send(response);
}

QCoro::Task<HttpResponse> UploadPipeline::answer(UploadRequest request) {
    if (!request.contentType) {
        co_return HttpResponse::text(400, "Missing Content-Type");
    }
    const ContentTypeInfo contentType = MultipartReader::parseContentType(*request.contentType);
    if (contentType.kind == ContentTypeInfo::Kind::Malformed) {
        throw AppError::format(QStringLiteral("Invalid Content-Type header"));
    }
    if (contentType.kind != ContentTypeInfo::Kind::Multipart) {
        co_return HttpResponse::text(400, "Expected multipart/form-data");
    }

    struct Form {
        QByteArray body; // owns the photo's bytes
        std::optional<QByteArrayView> photo;
        QHash<QString, QString> fields;
        // Whether this submission's photo and record were both stored already.
        bool stored = false;
    };
    // Scanning a photo-sized body is kept off the server's thread; so is a first look for the
    // stored submission, which saves a second trip through the disk threads.
    const QString folderBefore = m_session.eventFolderPath().value_or(QString());
    auto read = [body = request.body, boundary = contentType.boundary, folderBefore] {
        Form form;
        form.body = body;
        for (const MultipartPartView& part : MultipartReader::parseViews(form.body, boundary)) {
            if (!part.name) {
                continue;
            }
            if (*part.name == u"photo") {
                form.photo = part.data;
            } else {
                form.fields.insert(*part.name, Utf8::decode(part.data.toByteArray()));
            }
        }
        const QString submissionId =
            DeviceRegistry::sanitizeClientId(form.fields.value(QStringLiteral("submissionId")));
        form.stored = !folderBefore.isEmpty() && !submissionId.isEmpty() &&
                      PhotoSubmission(folderBefore, submissionId).complete();
        return form;
    };
    const Form form = co_await runInBackground(std::move(read));
    const auto field = [&](const char* name) {
        return form.fields.value(QString::fromLatin1(name)).trimmed();
    };
    const QString name = field("name");
    const QString message = field("message");
    const QString eventId = field("eventId");
    const QString phoneNumber = field("phoneNumber");
    const QString styleId = field("styleId");
    const QString submissionId =
        DeviceRegistry::sanitizeClientId(form.fields.value(QStringLiteral("submissionId")));

    static const QRegularExpression phonePattern(QStringLiteral("^[0-9]{10}$"));
    const bool collectPhone = m_session.collectPhoneNumber();
    if (collectPhone && !phoneNumber.isEmpty() && !phonePattern.match(phoneNumber).hasMatch()) {
        co_return HttpResponse::text(400, "Invalid phone number");
    }
    if (!m_session.sessionActive() || eventId.isEmpty() ||
        eventId != m_session.eventId().value_or(QString())) {
        co_return HttpResponse::text(403, "This event is not active");
    }
    if (name.isEmpty() || message.isEmpty() || submissionId.isEmpty() || !form.photo ||
        form.photo->isEmpty()) {
        co_return HttpResponse::text(400, "Photo, name, message, and submissionId are required");
    }
    if (form.photo->size() > maxPhotoBytes) {
        co_return HttpResponse::text(413, "Photo is too large");
    }

    if (!styleId.isEmpty()) {
        co_return co_await AiUploadHandler::answer(m_session, eventId, submissionId, styleId,
                                                   form.photo->toByteArray());
    }

    const QString eventFolder = m_session.eventFolderPath().value_or(QString());
    if (eventFolder.isEmpty()) {
        co_return HttpResponse::text(500, "Event folder is not configured");
    }
    const QString deviceId =
        request.query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded);
    const PhotoRecord record{
        .eventId = eventId,
        .submissionId = submissionId,
        .photoFileName = EventFolderNames::photoFileName(submissionId),
        .guestName = name,
        .guestMessage = message,
        .phoneNumber = collectPhone ? phoneNumber : QString(),
        .deviceId = deviceId.isEmpty() && !request.query.hasQueryItem(QStringLiteral("deviceId"))
                        ? std::nullopt
                        : std::optional(deviceId),
        .uploadedAt = DateTime::nowUtc()};
    const StoredPhoto photo{form.body, *form.photo};
    // What was seen before the wait holds only for the same folder.
    co_return co_await store(eventFolder, eventId, submissionId, photo, record.toJson(),
                             form.stored && eventFolder == folderBefore);
}

QCoro::Task<HttpResponse> UploadPipeline::store(QString eventFolder, QString eventId,
                                                QString submissionId, StoredPhoto photo,
                                                QByteArray record, bool stored) {
    const PhotoSubmission files(eventFolder, submissionId);
    const QString fileName = EventFolderNames::photoFileName(submissionId);
    if (stored) {
        co_return co_await replay(eventFolder, fileName, files.recordFile());
    }

    const QString key = eventId + u':' + submissionId;
    if (m_uploadsInFlight.contains(key)) {
        // The same submission is being written by another request: wait for it, never take over.
        for (int round = 0; round < duplicateWaitRounds; ++round) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(duplicateWaitMs);
            co_await pause;
            auto check = [files] { return files.complete(); };
            if (co_await runOnDisk(std::move(check))) {
                co_return co_await replay(eventFolder, fileName, files.recordFile());
            }
        }
        co_return HttpResponse::text(409, "This photo submission is still processing");
    }
    m_uploadsInFlight.insert(key);
    const InFlightKey owned(m_uploadsInFlight, key);
    if (m_writeDelayMs > 0) {
        QTimer delay;
        delay.setSingleShot(true);
        delay.start(m_writeDelayMs);
        co_await delay;
    }

    // The photo's bytes stay owned by the request body the lambda holds.
    auto write = [files, photo, record] { return files.write(photo.bytes, record); };
    if (co_await runOnDisk(std::move(write))) {
        co_return co_await replay(eventFolder, fileName, files.recordFile());
    }
    const bool csvSynced = co_await syncGuestCsv(eventFolder, files.recordFile());
    co_return storedAnswer(fileName, csvSynced, false);
}

QCoro::Task<HttpResponse> UploadPipeline::replay(QString eventFolder, QString fileName,
                                                 QString recordFile) {
    const bool csvSynced = co_await syncGuestCsv(eventFolder, recordFile);
    co_return storedAnswer(fileName, csvSynced, true);
}

QCoro::Task<bool> UploadPipeline::syncGuestCsv(QString eventFolder, QString recordFile) {
    try {
        co_return co_await m_csv->sync(eventFolder, m_session.collectPhoneNumber(), recordFile);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Guest CSV synchronization deferred:" << errorText(e);
    }
    co_return false;
}

} // namespace glimmora
