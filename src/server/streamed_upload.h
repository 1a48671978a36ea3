#pragma once

#include "base/upload_limits.h"
#include "net/http_body_sink.h"
#include "net/multipart_stream_reader.h"
#include "server/ai_generation_slots.h"
#include "server/write_buffer.h"

#include <QByteArray>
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
class WriteBufferPool;

// What an upload's body held, once all of it has arrived.
struct ReceivedUpload {
    QUrlQuery query;
    std::optional<QByteArray> contentType;
    // The body was not a well-formed form, or a text field was not UTF-8: the first such fault.
    std::exception_ptr formFailure;
    // Text fields by name, the last of each name.
    QHash<QString, QString> fields;
    // Whether the form held a photo part, and the size and first bytes of the last one.
    bool hasPhoto = false;
    qint64 photoSize = 0;
    QByteArray photoHead;
    // The event folder the photo was written into while it arrived, and the photo there; nothing
    // when the server had no event folder, and then the photo is in memory instead.
    QString photoFolder;
    std::shared_ptr<IncomingPhoto> photo;
    QByteArray photoInMemory;
    // Writing the photo failed (the event folder had gone, the disk was full).
    std::exception_ptr photoFailure;
    // The upload names a style: its place among the AI generations, held until it is answered.
    std::optional<AiGenerationSlots::Slot> aiSlot;
};

// POST /upload's body as it arrives: the form read piece by piece, the photo written to a file of
// its own in the event's photos folder on the disk threads, one piece at a time so that memory
// stays bounded, the text fields kept. Once the body is complete and its photo is on the disk, the
// upload goes to its owner, which answers it. Dropped before that, it leaves nothing behind.
// Lives on the server's thread.
class StreamedUpload : public QObject, public HttpBodySink {
    Q_OBJECT

public:
    // The photo goes to the disk in pieces of this size.
    static constexpr qsizetype writePieceBytes = 256 * 1024;
    // What one piece's buffer holds before it is written: a piece and a read that overran it.
    static constexpr qsizetype writeBufferBytes = 2 * writePieceBytes;
    // All text fields of one upload together; a name and a message are a few hundred bytes.
    static constexpr qsizetype maxFieldBytes = 256 * 1024;
    static_assert(maxFieldBytes < UploadLimits::maxFormBytes, "the fields fit in an upload's body");

    // What the upload tells its owner, and asks of it.
    struct Hooks {
        // The body has arrived and its photo is on the disk; called once.
        std::function<void(ReceivedUpload)> received;
        // A place among the AI generations for this upload; nothing when they are full.
        std::function<std::optional<AiGenerationSlots::Slot>()> takeAiSlot;
        // It takes bytes again after saying it had no room.
        std::function<void()> roomMade;
        // Keeps the upload once its connection has let go of it, until it is handed over.
        QObject* keeper = nullptr;
    };

    StreamedUpload(std::optional<QByteArray> contentType, QString eventFolder,
                   std::shared_ptr<WriteBufferPool> buffers, Hooks hooks);
    ~StreamedUpload() override;

    std::optional<HttpResponse> write(QByteArrayView bytes) override;
    bool hasRoom() const override;
    qint64 heldBytes() const override;
    void finish() override;

private:
    struct Spool;

    void partBegins(const std::optional<QString>& name);
    void partData(QByteArrayView data);
    void partEnds();
    void failForm(std::exception_ptr failure);
    // Starts the next write to the disk unless one is running.
    void writeNext();
    void keepInMemory();
    // On the server's thread once a write is done, with the buffer it wrote.
    void pieceWritten(WriteBuffer buffer, bool last);
    void handOver();

    Hooks m_hooks;
    std::shared_ptr<WriteBufferPool> m_buffers;
    ReceivedUpload m_upload;
    std::optional<MultipartStreamReader> m_reader;
    std::shared_ptr<Spool> m_spool;

    enum class Part { None, Skipped, Field, Photo };
    Part m_part = Part::None;
    QString m_fieldName;
    QByteArray m_fieldBytes;
    qsizetype m_fieldBytesHeld = 0;
    std::optional<HttpResponse> m_refusal;

    WriteBuffer m_pending;
    WriteBuffer m_spare;
    // Of the piece on its way to the disk.
    qsizetype m_writingBytes = 0;
    bool m_restartPending = false;
    bool m_writing = false;
    bool m_finished = false;
    bool m_handedOver = false;
    bool m_deleteWhenHandedOver = false;
};

} // namespace glimmora
