/*
 * Turns a finished upload body into an HTTP answer: the photo is stored with its record in the
 * event folder, or handed to AI generation when a style is named. takeBody() supplies a
 * StreamedUpload whose received hook starts receive(), which checks token and device again, awaits
 * answer() and sends the reply. A plain photo goes on to store(), which tells new submissions from
 * repeats by submission id and then syncs the guest CSV. Disk work is awaited through runOnDisk(),
 * so other requests run in between and shared state can change across each co_await.
 */
#include "server/upload_pipeline.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/background.h"
#include "base/coroutine_wait_list.h"
#include "base/date_time.h"
#include "base/json_values.h"
#include "base/utf8.h"
#include "design/photo_signature.h"
#include "event/event_folder_names.h"
#include "event/guest_csv_synchronizer.h"
#include "event/incoming_photo.h"
#include "event/photo_record.h"
#include "event/photo_submission.h"
#include "net/multipart_reader.h"
#include "net/upload_body_budget.h"
#include "server/ai_upload_handler.h"
#include "server/device_registry.h"
#include "server/event_session.h"
#include "server/write_buffer_pool.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <QTimer>

namespace glimmora {

namespace {

// A repeat of a submission still being written looks for the finished files up to 50 times with
// 100 ms between looks, so it waits about 5 seconds plus the disk checks before it gets a 409.
constexpr int duplicateWaitRounds = 50;
constexpr int duplicateWaitMs = 100;

// Replayed takes precedence in the message: with replayed true and csvSynced false the text is
// "Photo already uploaded successfully", and only the csvSynced field shows that the guest data is
// still pending. The status is 200 either way, because the photo itself is stored.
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
    // A copy would remove the key when it died, while the request that owns the submission was
    // still writing.
    InFlightKey(const InFlightKey&) = delete;
    InFlightKey& operator=(const InFlightKey&) = delete;

private:
    QSet<QString>& m_set;
    QString m_key;
};

struct UploadFields {
    QString name;
    QString message;
    QString eventId;
    QString phoneNumber;
    QString styleId;
    QString submissionId;

    // A field missing from the form comes out as an empty string, and so does one holding only
    // spaces, so refusalOf() needs just isEmpty() to catch both. The submission id is cleaned by
    // sanitizeClientId() instead, and later names the files and the in-flight key.
    static UploadFields of(const ReceivedUpload& upload) {
        const auto field = [&](const char* name) {
            return upload.fields.value(QString::fromLatin1(name)).trimmed();
        };
        return {.name = field("name"),
                .message = field("message"),
                .eventId = field("eventId"),
                .phoneNumber = field("phoneNumber"),
                .styleId = field("styleId"),
                .submissionId = DeviceRegistry::sanitizeClientId(
                    upload.fields.value(QStringLiteral("submissionId")))};
    }
};

// The answer to an upload that is refused before anything of it is kept; a malformed form
// raises.
std::optional<HttpResponse> refusalOf(const ReceivedUpload& upload, const UploadFields& fields,
                                      const EventSession& session) {
    // The checks run from the envelope inwards, and the first that fails decides the answer. The
    // content type has to come before the form, since a body that is not multipart was never
    // parsed and would otherwise be reported as lacking its fields.
    if (!upload.contentType) {
        return HttpResponse::text(400, "Missing Content-Type");
    }
    const ContentTypeInfo contentType = MultipartReader::parseContentType(*upload.contentType);
    if (contentType.kind == ContentTypeInfo::Kind::Malformed) {
        throw AppError::format(QStringLiteral("Invalid Content-Type header"));
    }
    if (contentType.kind != ContentTypeInfo::Kind::Multipart) {
        return HttpResponse::text(400, "Expected multipart/form-data");
    }
    // Holds a parse error or a text field that was not UTF-8, caught while the body streamed in.
    // Raised here, before the fields are judged, because after such a fault they may be
    // incomplete.
    if (upload.formFailure) {
        std::rethrow_exception(upload.formFailure);
    }
    static const QRegularExpression phonePattern(QStringLiteral("^[0-9]{10}$"));
    // An empty number is accepted, and a number is not checked at all when the event does not
    // collect them. "0123456789" passes; "012-345-6789" does not, as exactly ten ASCII digits are
    // required.
    if (session.collectPhoneNumber() && !fields.phoneNumber.isEmpty() &&
        !phonePattern.match(fields.phoneNumber).hasMatch()) {
        return HttpResponse::text(400, "Invalid phone number");
    }
    // A session without an event id compares as an empty string, so the isEmpty() test keeps an
    // upload that names no event from matching it.
    if (!session.sessionActive() || fields.eventId.isEmpty() ||
        fields.eventId != session.eventId().value_or(QString())) {
        return HttpResponse::text(403, "This event is not active");
    }
    if (fields.name.isEmpty() || fields.message.isEmpty() || fields.submissionId.isEmpty() ||
        !upload.hasPhoto || upload.photoSize == 0) {
        return HttpResponse::text(400, "Photo, name, message, and submissionId are required");
    }
    // The size was counted as the bytes arrived and belongs to the last photo part. A photo of
    // exactly maxPhotoBytes is still accepted.
    if (upload.photoSize > UploadPipeline::maxPhotoBytes) {
        return HttpResponse::text(413, "Photo is too large");
    }
    if (!PhotoSignature::recognises(upload.photoHead)) {
        // A 400: the device is not to send it again, unlike a failure that may pass.
        return HttpResponse::text(400, "Photo is not a JPEG, PNG, WebP or HEIF picture");
    }
    return std::nullopt;
}

} // namespace

UploadPipeline::UploadPipeline(const EventSession& session, const DeviceRegistry& devices,
                               std::shared_ptr<UploadBodyBudget> memory,
                               UploadPipelineOptions options, QObject* parent)
    : QObject(parent), m_session(session), m_devices(devices), m_memory(std::move(memory)),
      m_buffers(std::make_shared<WriteBufferPool>(StreamedUpload::writeBufferBytes)),
      m_csv(new GuestCsvSynchronizer(this)), m_options(options) {}

UploadPipeline::~UploadPipeline() = default;

// The folder is read once here and travels with the upload; answer() compares it with the
// session's folder when the body is in. Without a folder the empty string makes StreamedUpload
// keep the photo in memory.
std::unique_ptr<HttpBodySink> UploadPipeline::takeBody(const QUrlQuery& query,
                                                       std::optional<QByteArray> contentType,
                                                       const HttpReply& reply,
                                                       std::function<void()> roomMade) {
    const QString deviceId = query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded);
    StreamedUpload::Hooks hooks;
    // Query and reply are captured by value because the hook runs after this call has returned.
    // The task from receive() is not awaited: the coroutine starts at once and carries on by
    // itself until it has sent the reply.
    hooks.received = [this, query, reply](ReceivedUpload upload) {
        upload.query = query;
        receive(std::move(upload), reply);
    };
    hooks.takeAiSlot = [this, deviceId] { return m_aiGenerations.take(deviceId); };
    hooks.roomMade = std::move(roomMade);
    // finish() makes the pipeline the upload's parent, so an upload whose client has gone is still
    // completed, and is deleted with the pipeline if that goes first.
    hooks.keeper = this;
    return std::make_unique<StreamedUpload>(std::move(contentType),
                                            m_session.eventFolderPath().value_or(QString()),
                                            m_buffers, std::move(hooks));
}

QCoro::Task<> UploadPipeline::receive(ReceivedUpload upload, HttpReply reply) {
    // Kept until the answer is sent.
    Holds holds{std::move(upload.aiSlot), {}};
    // Checked again now that the body is in: a session paused or refreshed meanwhile ends here.
    if (!m_session.hasValidToken(upload.query) || !m_devices.isConnectedDevice(upload.query)) {
        Json body = Json::object();
        body["status"] = "denied";
        body["message"] = "Device connection is not active";
        reply.send(HttpResponse::json(403, body));
        co_return;
    }
    HttpResponse response;
    // Errors raised by the checks or by storing end here as a 500, so the client gets a reply
    // instead of an open request.
    try {
        response = co_await answer(std::move(upload), holds);
    } catch (const std::exception& e) {
        response = HttpResponse::text(500, ("Upload failed: " + errorText(e)).toUtf8());
    }
    reply.send(response);
}

// The holds live in receive()'s frame, so the AI slot and the memory reserved in aiPhoto() last
// until the reply is sent. The order matters: a faulty request gets its own refusal even if
// writing its photo failed too, and a failed write is reported before either the AI or the plain
// path uses the photo.
QCoro::Task<HttpResponse> UploadPipeline::answer(ReceivedUpload upload, Holds& holds) {
    const UploadFields fields = UploadFields::of(upload);
    if (std::optional<HttpResponse> refused = refusalOf(upload, fields, m_session)) {
        co_return std::move(*refused);
    }
    const bool collectPhone = m_session.collectPhoneNumber();
    if (upload.photoFailure) {
        co_return co_await storageFailure(upload.photoFolder, errorText(upload.photoFailure));
    }

    if (!fields.styleId.isEmpty()) {
        // The photo is loaded only when the handler calls this. The call moves the file and the
        // bytes out, so it can be made once; a second call would find neither.
        auto photo = [this, file = std::move(upload.photo),
                      inMemory = std::move(upload.photoInMemory), size = upload.photoSize,
                      &holds]() mutable {
            return aiPhoto(std::move(file), std::move(inMemory), size, holds);
        };
        co_return co_await AiUploadHandler::answer(m_session, fields.eventId, fields.submissionId,
                                                   fields.styleId, std::move(photo));
    }

    const QString eventFolder = m_session.eventFolderPath().value_or(QString());
    if (eventFolder.isEmpty()) {
        co_return HttpResponse::text(500, "Event folder is not configured");
    }
    if (!upload.photo || !samePath(upload.photoFolder, eventFolder)) {
        // The photo arrived while the server had another event folder, or none.
        throw AppError::plain(QStringLiteral("The event folder changed during the upload."));
    }
    const QString deviceId =
        upload.query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded);
    // The file name follows from the submission id alone, so a repeated upload leads to the same
    // files. A phone number is dropped when the event does not collect it, even if the form sent
    // one. A query without deviceId records no device, while "deviceId=" records an empty one.
    const PhotoRecord record{
        .eventId = fields.eventId,
        .submissionId = fields.submissionId,
        .photoFileName = EventFolderNames::photoFileName(fields.submissionId),
        .guestName = fields.name,
        .guestMessage = fields.message,
        .phoneNumber = collectPhone ? fields.phoneNumber : QString(),
        .deviceId = deviceId.isEmpty() && !upload.query.hasQueryItem(QStringLiteral("deviceId"))
                        ? std::nullopt
                        : std::optional(deviceId),
        .uploadedAt = DateTime::nowUtc()};
    co_return co_await store(eventFolder, fields.eventId, fields.submissionId, deviceId,
                             std::move(upload.photo), record.toJson());
}

// Repeats are caught at three points: files already complete at the start, files completed while
// waiting for the request that holds the key, and files.store() reporting them as already stored.
// The last covers a request that found nothing on the disk just before another one finished and
// gave up its key.
QCoro::Task<HttpResponse> UploadPipeline::store(QString eventFolder, QString eventId,
                                                QString submissionId, QString deviceId,
                                                std::shared_ptr<IncomingPhoto> photo,
                                                QByteArray record) {
    const PhotoSubmission files(eventFolder, submissionId);
    const QString fileName = EventFolderNames::photoFileName(submissionId);
    auto storedBefore = [files] { return files.complete(); };
    if (co_await runOnDisk(std::move(storedBefore))) {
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
    // No co_await lies between the contains() test and this insert, so two requests on this thread
    // cannot both claim the key.
    m_uploadsInFlight.insert(key);
    const InFlightKey owned(m_uploadsInFlight, key);
    if (m_options.writeDelayMs > 0) {
        QTimer delay;
        delay.setSingleShot(true);
        delay.start(m_options.writeDelayMs);
        co_await delay;
    }

    // The photo is on the disk already; it is renamed into place after its record.
    auto write = [files, photo, record] { return files.store(*photo, record); };
    bool alreadyStored = false;
    // A catch block cannot contain co_await, so the error is kept and handled after it.
    std::exception_ptr failure;
    try {
        alreadyStored = co_await runOnDisk(std::move(write));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_return co_await storageFailure(eventFolder, errorText(failure));
    }
    if (alreadyStored) {
        co_return co_await replay(eventFolder, fileName, files.recordFile());
    }
    // Emitted for a first storing and not for a replay, and before the CSV sync, so listeners hear
    // of the photo even if the sync fails.
    emit photoStored(eventFolder, submissionId, deviceId);
    const bool csvSynced = co_await syncGuestCsv(eventFolder, files.recordFile());
    co_return storedAnswer(fileName, csvSynced, false);
}

// The sync runs again for a photo already stored, which lets a repeated upload complete guest data
// that was left pending the first time.
QCoro::Task<HttpResponse> UploadPipeline::replay(QString eventFolder, QString fileName,
                                                 QString recordFile) {
    const bool csvSynced = co_await syncGuestCsv(eventFolder, recordFile);
    co_return storedAnswer(fileName, csvSynced, true);
}

QCoro::Task<QByteArray> UploadPipeline::aiPhoto(std::shared_ptr<IncomingPhoto> photo,
                                                QByteArray inMemory, qint64 size, Holds& holds) {
    // Counted against the room of the request bodies until the answer is sent: the photo, and
    // then the picture, stay in memory for as long as the gateway takes.
    struct Reservation {
        std::shared_ptr<UploadBodyBudget> budget;
        ~Reservation() {
            if (budget) {
                budget->release(this);
            }
        }
    };
    if (m_memory) {
        auto reservation = std::make_shared<Reservation>();
        // Set before reserve(), so the reservation is released under the same address however this
        // coroutine ends.
        reservation->budget = m_memory;
        CoroutineWaitList granted(this);
        // A false result means there is no room yet; the callback wakes this coroutine when the
        // budget grants it. The photo is read from the disk only after that, so waiting uploads do
        // not fill memory with their files.
        if (!m_memory->reserve(reservation.get(), size, [&granted] { granted.releaseAll(); })) {
            co_await granted.wait();
        }
        holds.memory = std::move(reservation);
    }
    if (!photo) {
        co_return inMemory;
    }
    // Read, then removed at once: nothing of an AI upload stays in the event folder.
    auto held = std::make_shared<std::shared_ptr<IncomingPhoto>>(std::move(photo));
    // The file sits behind a second shared pointer so that the reset inside reaches the one
    // remaining owner, whichever copy of the lambda runs.
    auto read = [held] {
        QByteArray bytes = (*held)->readAll();
        // The last holder: the file goes now, on the disk thread.
        held->reset();
        return bytes;
    };
    co_return co_await runOnDisk(std::move(read));
}

// Serves both a write that failed while the body arrived and a failed store(), so either one emits
// storageFailed and gives the same kind of 500.
QCoro::Task<HttpResponse> UploadPipeline::storageFailure(QString eventFolder, QString detail) {
    auto classify = [eventFolder, detail] {
        return PhotoStorageFailure::classify(eventFolder, detail);
    };
    const PhotoStorageFailure failure = co_await runOnDisk(std::move(classify));
    emit storageFailed(failure);
    // The guest sees what kind of failure it is; the paths stay in the log.
    HttpResponse response =
        HttpResponse::text(500, QStringLiteral("Upload failed: %1").arg(failure.text()).toUtf8());
    response.logNote = failure.text() + QStringLiteral(": ") + failure.detail;
    co_return response;
}

// A failed sync is logged and returned as false rather than raised: the photo is already stored,
// and an error here would turn its success into a 500.
QCoro::Task<bool> UploadPipeline::syncGuestCsv(QString eventFolder, QString recordFile) {
    try {
        co_return co_await m_csv->sync(eventFolder, m_session.collectPhoneNumber(), recordFile);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Guest CSV synchronization deferred:" << errorText(e);
    }
    co_return false;
}

} // namespace glimmora
