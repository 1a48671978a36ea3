#pragma once

#include "net/http_reply.h"
#include "net/http_response.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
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

// A photo's bytes inside the request body that holds them.
struct StoredPhoto {
    QByteArray owner;
    QByteArrayView bytes;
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

    QCoro::Task<> handle(UploadRequest request, HttpReply reply);

    // Keys "{eventId}:{submissionId}" of submissions being written.
    const QSet<QString>& uploadsInFlight() const { return m_uploadsInFlight; }

    // Holds every owned submission this long before it is written; lets tests show what a
    // duplicate sees while the first copy is slow.
    void setWriteDelayForTesting(int ms) { m_writeDelayMs = ms; }

private:
    QCoro::Task<HttpResponse> answer(UploadRequest request);
    QCoro::Task<HttpResponse> store(QString eventFolder, QString eventId, QString submissionId,
                                    StoredPhoto photo, QByteArray record, bool stored);
    QCoro::Task<HttpResponse> replay(QString eventFolder, QString fileName, QString recordFile);
    QCoro::Task<bool> syncGuestCsv(QString eventFolder, QString recordFile);

    const EventSession& m_session;
    const DeviceRegistry& m_devices;
    GuestCsvSynchronizer* m_csv;
    QSet<QString> m_uploadsInFlight;
    int m_writeDelayMs = 0;
};

} // namespace glimmora
