#pragma once

#include "net/http_body_sink.h"
#include "net/http_reply.h"
#include "net/multipart_stream_reader.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace glimmora {

class IncomingPhoto;
class UploadPipeline;

// What an upload's body held, once all of it has arrived.
struct ReceivedUpload {
    QUrlQuery query;
    std::optional<QByteArray> contentType;
    // The body was not a well-formed form, or a text field was not UTF-8: the first such fault.
    std::exception_ptr formFailure;
    // Text fields by name, the last of each name.
    QHash<QString, QString> fields;
    // Whether the form held a photo part, and the size of the last one.
    bool hasPhoto = false;
    qint64 photoSize = 0;
    // The event folder the photo was written into while it arrived, and the photo there; nothing
    // when the server had no event folder, and then the photo is in memory instead.
    QString photoFolder;
    std::shared_ptr<IncomingPhoto> photo;
    QByteArray photoInMemory;
    // Writing the photo failed (the event folder had gone, the disk was full).
    std::exception_ptr photoFailure;
};

// POST /upload's body as it arrives: the form read piece by piece, the photo written to a file of
// its own in the event's photos folder on the disk threads, one piece at a time so that memory
// stays bounded, the text fields kept. Once the body is complete and its photo is on the disk, the
// submission goes to the pipeline, which answers it. Dropped before that, it leaves nothing behind.
// Lives on the server's thread.
class StreamedUpload : public QObject, public HttpBodySink {
    Q_OBJECT

public:
    // The photo goes to the disk in pieces of this size.
    static constexpr qsizetype writePieceBytes = 256 * 1024;
    // All text fields of one upload together; a name and a message are a few hundred bytes.
    static constexpr qsizetype maxFieldBytes = 256 * 1024;

    StreamedUpload(UploadPipeline& pipeline, QUrlQuery query, std::optional<QByteArray> contentType,
                   QString eventFolder, HttpReply reply, std::function<void()> roomMade);
    ~StreamedUpload() override;

    std::optional<HttpResponse> write(QByteArrayView bytes) override;
    bool hasRoom() const override;
    qint64 heldBytes() const override;
    void finish() override;

    // Deletes itself once the submission has gone to the pipeline; for a body that arrived whole.
    void deleteWhenHandedOver() { m_deleteWhenHandedOver = true; }

private:
    struct Spool;

    void partBegins(const std::optional<QString>& name);
    void partData(QByteArrayView data);
    void partEnds();
    void failForm(std::exception_ptr failure);
    // Starts the next write to the disk unless one is running.
    void writeNext();
    void handOver();

    UploadPipeline& m_pipeline;
    HttpReply m_reply;
    std::function<void()> m_roomMade;
    ReceivedUpload m_upload;
    std::optional<MultipartStreamReader> m_reader;
    std::shared_ptr<Spool> m_spool;

    enum class Part { None, Skipped, Field, Photo };
    Part m_part = Part::None;
    QString m_fieldName;
    QByteArray m_fieldBytes;
    qsizetype m_fieldBytesHeld = 0;
    std::optional<HttpResponse> m_refusal;

    QByteArray m_pending;
    QByteArray m_spare;
    // Of the piece on its way to the disk.
    qsizetype m_writingBytes = 0;
    bool m_restartPending = false;
    bool m_writing = false;
    bool m_finished = false;
    bool m_handedOver = false;
    bool m_deleteWhenHandedOver = false;
};

} // namespace glimmora
