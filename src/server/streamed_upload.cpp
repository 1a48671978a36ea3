#include "server/streamed_upload.h"

#include "base/app_error.h"
#include "base/background.h"
#include "base/utf8.h"
#include "design/photo_signature.h"
#include "event/incoming_photo.h"
#include "net/multipart_reader.h"
#include "server/write_buffer_pool.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace glimmora {

// Shared with the write running on a disk thread; only one runs at a time, and the server's
// thread looks at it only between them.
struct StreamedUpload::Spool {
    QString eventFolder;
    std::shared_ptr<IncomingPhoto> photo;
    std::exception_ptr failure;

    // On a write thread. A failure is kept for the hand-over and ends the photo; the buffer goes
    // back either way.
    WriteBuffer write(WriteBuffer piece, bool restart, bool last) {
        if (failure) {
            return piece;
        }
        try {
            if (!photo) {
                photo = IncomingPhoto::create(eventFolder);
            }
            if (restart) {
                photo->restart();
            }
            photo->append(piece.view());
            if (last) {
                photo->finish();
            }
        } catch (...) {
            failure = std::current_exception();
            photo.reset();
        }
        return piece;
    }
};

StreamedUpload::StreamedUpload(std::optional<QByteArray> contentType, QString eventFolder,
                               std::shared_ptr<WriteBufferPool> buffers, Hooks hooks)
    : m_hooks(std::move(hooks)), m_buffers(std::move(buffers)), m_spool(std::make_shared<Spool>()) {
    m_upload.contentType = std::move(contentType);
    m_upload.photoFolder = eventFolder;
    m_spool->eventFolder = std::move(eventFolder);
    // A body that is not a form is read to its end and answered as such then.
    if (m_upload.contentType) {
        const ContentTypeInfo info = MultipartReader::parseContentType(*m_upload.contentType);
        if (info.kind == ContentTypeInfo::Kind::Multipart) {
            MultipartStreamReader::Events events;
            events.partBegins = [this](const std::optional<QString>& name) { partBegins(name); };
            events.partData = [this](QByteArrayView data) { partData(data); };
            events.partEnds = [this] { partEnds(); };
            m_reader.emplace(info.boundary, std::move(events));
        }
    }
}

StreamedUpload::~StreamedUpload() {
    m_buffers->give(std::move(m_pending));
    m_buffers->give(std::move(m_spare));
}

std::optional<HttpResponse> StreamedUpload::write(QByteArrayView bytes) {
    if (m_reader && !m_upload.formFailure) {
        try {
            m_reader->feed(bytes);
        } catch (...) {
            failForm(std::current_exception());
        }
    }
    return std::exchange(m_refusal, std::nullopt);
}

bool StreamedUpload::hasRoom() const {
    return m_pending.size() < writePieceBytes || !m_writing;
}

qint64 StreamedUpload::heldBytes() const {
    return m_pending.size() + m_writingBytes + m_fieldBytes.size() +
           (m_spool->eventFolder.isEmpty() ? m_upload.photoInMemory.size() : 0);
}

void StreamedUpload::finish() {
    // The connection's guard lets go: the upload is kept and answered even if the client goes.
    setParent(m_hooks.keeper);
    m_deleteWhenHandedOver = true;
    m_finished = true;
    if (m_reader && !m_upload.formFailure) {
        try {
            m_reader->finish();
        } catch (...) {
            failForm(std::current_exception());
        }
    }
    writeNext();
}

void StreamedUpload::partBegins(const std::optional<QString>& name) {
    if (!name) {
        m_part = Part::Skipped;
    } else if (*name == u"photo") {
        m_part = Part::Photo;
        // A later photo replaces an earlier one.
        if (m_upload.hasPhoto) {
            m_pending.clear();
            m_restartPending = true;
        }
        m_upload.hasPhoto = true;
        m_upload.photoSize = 0;
        m_upload.photoHead.clear();
    } else {
        m_part = Part::Field;
        m_fieldName = *name;
        m_fieldBytes.clear();
    }
}

void StreamedUpload::partData(QByteArrayView data) {
    if (m_part == Part::Photo) {
        m_upload.photoSize += data.size();
        if (m_upload.photoHead.size() < PhotoSignature::headBytes) {
            m_upload.photoHead.append(data.first(
                std::min(data.size(), PhotoSignature::headBytes - m_upload.photoHead.size())));
        }
        if (m_pending.capacity() == 0) {
            m_pending = m_buffers->take();
        }
        m_pending.append(data);
        if (m_pending.size() >= writePieceBytes) {
            writeNext();
        }
    } else if (m_part == Part::Field) {
        m_fieldBytesHeld += data.size();
        if (m_fieldBytesHeld > maxFieldBytes) {
            // No guest types this much; the body is not read further.
            m_refusal = HttpResponse::text(413, "Request body too large");
            m_part = Part::Skipped;
            return;
        }
        m_fieldBytes.append(data);
    }
}

void StreamedUpload::partEnds() {
    if (m_part == Part::Field) {
        try {
            const QString value = Utf8::decode(m_fieldBytes);
            m_upload.fields.insert(m_fieldName, value);
            if (m_fieldName == u"styleId" && !value.trimmed().isEmpty() && !m_upload.aiSlot &&
                m_hooks.takeAiSlot) {
                // Known before the photo arrives: a generation that cannot start now is not
                // received at all.
                m_upload.aiSlot = m_hooks.takeAiSlot();
                if (!m_upload.aiSlot) {
                    m_refusal = HttpResponse::text(503, "Server busy");
                }
            }
        } catch (...) {
            // The form's own faults come first; this one counts only when there are none.
            if (!m_upload.formFailure) {
                m_upload.formFailure = std::current_exception();
            }
        }
        m_fieldBytes.clear();
    }
    m_part = Part::None;
}

void StreamedUpload::failForm(std::exception_ptr failure) {
    // A malformed form is answered once the body has ended; nothing of its photo is kept.
    m_upload.formFailure = std::move(failure);
    m_part = Part::None;
    m_pending.clear();
    m_restartPending = false;
}

void StreamedUpload::writeNext() {
    if (m_writing || m_handedOver) {
        return;
    }
    const bool keep = !m_upload.formFailure;
    const bool work = keep && (!m_pending.isEmpty() || m_restartPending ||
                               (m_finished && m_spool->photo != nullptr));
    if (!work) {
        if (m_finished) {
            handOver();
        }
        return;
    }
    if (m_spool->eventFolder.isEmpty()) {
        keepInMemory();
        return;
    }
    m_writing = true;
    const bool last = m_finished;
    // Two buffers take turns, one filling while the other is written: fresh memory costs a page
    // fault per page on first use.
    WriteBuffer piece = std::exchange(m_pending, std::move(m_spare));
    m_writingBytes = piece.size();
    auto job = [spool = m_spool, piece = std::move(piece),
                restart = std::exchange(m_restartPending, false),
                last]() mutable { return spool->write(std::move(piece), restart, last); };
    auto* watcher = new QFutureWatcher<WriteBuffer>(this);
    connect(watcher, &QFutureWatcher<WriteBuffer>::finished, this, [this, watcher, last] {
        watcher->deleteLater();
        pieceWritten(watcher->future().takeResult(), last);
    });
    // Only the last piece waits for the disk.
    watcher->setFuture(
        QtConcurrent::run(last ? diskThreadPool() : writeThreadPool(), std::move(job)));
}

void StreamedUpload::keepInMemory() {
    // No event folder to write into: the photo stays in memory, which the body's own limit
    // bounds. A running event always has a folder.
    if (m_restartPending) {
        m_upload.photoInMemory.clear();
        m_restartPending = false;
    }
    m_upload.photoInMemory.append(m_pending.view());
    m_pending.clear();
    if (m_finished) {
        handOver();
    }
}

void StreamedUpload::pieceWritten(WriteBuffer buffer, bool last) {
    m_spare = std::move(buffer);
    m_spare.clear();
    m_writing = false;
    m_writingBytes = 0;
    if (last) {
        handOver();
        return;
    }
    if (m_pending.size() >= writePieceBytes || m_finished) {
        writeNext();
    }
    // The connection may have stopped reading while this piece was written.
    if (hasRoom() && m_hooks.roomMade) {
        m_hooks.roomMade();
    }
}

void StreamedUpload::handOver() {
    if (m_handedOver) {
        return;
    }
    m_handedOver = true;
    m_upload.photo = std::move(m_spool->photo);
    m_upload.photoFailure = m_spool->failure;
    if (m_hooks.received) {
        m_hooks.received(std::move(m_upload));
    }
    if (m_deleteWhenHandedOver) {
        deleteLater();
    }
}

} // namespace glimmora
