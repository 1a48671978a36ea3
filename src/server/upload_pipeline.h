#pragma once

#include "base/upload_limits.h"
#include "event/photo_storage_failure.h"
#include "net/http_body_sink.h"
#include "net/http_reply.h"
#include "net/http_response.h"
#include "server/ai_generation_slots.h"
#include "server/streamed_upload.h"
#include "server/upload_pipeline_options.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrlQuery>

#include <memory>

namespace glimmora {

class DeviceRegistry;
class EventSession;
class GuestCsvSynchronizer;
class UploadBodyBudget;
class WriteBufferPool;

// POST /upload: stores a guest photo and its record durably (or sends it to the AI gateway when
// the device names a style), answers repeated submissions as replays, and brings the guest CSV
// up to date. Runs on the server's thread; disk work runs on the thread pool.
class UploadPipeline : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxPhotoBytes = UploadLimits::maxPhotoBytes;

    // Reads the session and whether the uploading device is connected; never the whole server.
    // An AI photo is held in memory until its answer is sent, and counts against `memory`, the
    // budget the request bodies share.
    UploadPipeline(const EventSession& session, const DeviceRegistry& devices,
                   std::shared_ptr<UploadBodyBudget> memory, UploadPipelineOptions options = {},
                   QObject* parent = nullptr);
    ~UploadPipeline() override;

    // Takes an upload's body as it arrives; the connection guard feeds it.
    std::unique_ptr<HttpBodySink> takeBody(const QUrlQuery& query,
                                           std::optional<QByteArray> contentType,
                                           const HttpReply& reply, std::function<void()> roomMade);

    // Keys "{eventId}:{submissionId}" of submissions being written.
    const QSet<QString>& uploadsInFlight() const { return m_uploadsInFlight; }
    const AiGenerationSlots& aiGenerations() const { return m_aiGenerations; }

signals:
    // A photo could not be saved in the event folder.
    void storageFailed(const PhotoStorageFailure& failure);
    // A plain photo was saved, sent by the device: the event folder takes photos.
    void photoStored(const QString& eventFolder, const QString& submissionId,
                     const QString& deviceId);

private:
    // What an upload holds until its answer is sent.
    struct Holds {
        std::optional<AiGenerationSlots::Slot> aiSlot;
        std::shared_ptr<void> memory;
    };

    // Answers an upload whose body has arrived.
    QCoro::Task<> receive(ReceivedUpload upload, HttpReply reply);
    QCoro::Task<HttpResponse> answer(ReceivedUpload upload, Holds& holds);
    // The photo of an AI upload in memory, once the budget has room for it.
    QCoro::Task<QByteArray> aiPhoto(std::shared_ptr<IncomingPhoto> photo, QByteArray inMemory,
                                    qint64 size, Holds& holds);
    QCoro::Task<HttpResponse> store(QString eventFolder, QString eventId, QString submissionId,
                                    QString deviceId, std::shared_ptr<IncomingPhoto> photo,
                                    QByteArray record);
    QCoro::Task<HttpResponse> replay(QString eventFolder, QString fileName, QString recordFile);
    QCoro::Task<bool> syncGuestCsv(QString eventFolder, QString recordFile);
    // The answer to a photo that could not be saved, told in plain words; reported to the owner.
    QCoro::Task<HttpResponse> storageFailure(QString eventFolder, QString detail);

    const EventSession& m_session;
    const DeviceRegistry& m_devices;
    std::shared_ptr<UploadBodyBudget> m_memory;
    std::shared_ptr<WriteBufferPool> m_buffers;
    GuestCsvSynchronizer* m_csv;
    QSet<QString> m_uploadsInFlight;
    AiGenerationSlots m_aiGenerations;
    UploadPipelineOptions m_options;
};

} // namespace glimmora
