#pragma once

#include "net/http_body_sink.h"
#include "net/http_reply.h"
#include "net/http_response.h"
#include "server/streamed_upload.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrlQuery>

namespace glimmora {

class DeviceRegistry;
class EventSession;
class GuestCsvSynchronizer;

// What an upload request carries, taken from the HTTP request before the handler waits.
struct UploadRequest {
    QUrlQuery query;
    std::optional<QByteArray> contentType;
    QByteArray body;
};

// POST /upload: stores a guest photo and its record durably (or sends it to the AI gateway when
// the device names a style), answers repeated submissions as replays, and brings the guest CSV
// up to date. Runs on the server's thread; disk work runs on the thread pool.
class UploadPipeline : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 maxPhotoBytes = 15 * 1024 * 1024;

    // Reads the session and whether the uploading device is connected; never the whole server.
    UploadPipeline(const EventSession& session, const DeviceRegistry& devices,
                   QObject* parent = nullptr);

    // An upload whose body the HTTP server read whole.
    void handle(UploadRequest request, HttpReply reply);
    // Takes an upload's body as it arrives; the connection guard feeds it.
    std::unique_ptr<HttpBodySink> takeBody(const QUrlQuery& query,
                                           std::optional<QByteArray> contentType,
                                           const HttpReply& reply, std::function<void()> roomMade);
    // Answers an upload whose body has arrived.
    QCoro::Task<> receive(ReceivedUpload upload, HttpReply reply);
    // The first time an upload comes for the folder: photos still arriving in it that were last
    // written before this pipeline began are what an earlier run left; an invalid time after.
    QDateTime leftoverCutoff(const QString& eventFolder);

    // Keys "{eventId}:{submissionId}" of submissions being written.
    const QSet<QString>& uploadsInFlight() const { return m_uploadsInFlight; }

    // Holds every owned submission this long before it is written; lets tests show what a
    // duplicate sees while the first copy is slow.
    void setWriteDelayForTesting(int ms) { m_writeDelayMs = ms; }

private:
    QCoro::Task<HttpResponse> answer(ReceivedUpload upload);
    QCoro::Task<HttpResponse> store(QString eventFolder, QString eventId, QString submissionId,
                                    std::shared_ptr<IncomingPhoto> photo, QByteArray record);
    QCoro::Task<HttpResponse> replay(QString eventFolder, QString fileName, QString recordFile);
    QCoro::Task<bool> syncGuestCsv(QString eventFolder, QString recordFile);

    const EventSession& m_session;
    const DeviceRegistry& m_devices;
    GuestCsvSynchronizer* m_csv;
    QSet<QString> m_uploadsInFlight;
    QDateTime m_startedAt;
    QSet<QString> m_foldersSeen;
    int m_writeDelayMs = 0;
};

} // namespace glimmora
