#include "ui/photos/photo_thumbnails.h"

#include "base/background.h"
#include "design/picture_decoder.h"

#include <QPainter>

namespace glimmora {

PhotoThumbnails::PhotoThumbnails(int budgetKiB, QObject* parent)
    : QObject(parent), m_cache(budgetKiB), m_failed(4096) {
    m_pool.setMaxThreadCount(decoders);
    // The screen's own thread paints the scroll; decoding waits for it on a busy machine.
    m_pool.setThreadPriority(QThread::LowPriority);
}

PhotoThumbnails::~PhotoThumbnails() {
    m_queue.clear();
    m_pool.waitForDone();
}

QString PhotoThumbnails::keyOf(const QString& path, QSize size, int radius) {
    return QStringLiteral("%1x%2r%3|%4").arg(size.width()).arg(size.height()).arg(radius).arg(path);
}

bool PhotoThumbnails::failed(const QString& path, QSize size, int radius) const {
    return m_failed.contains(keyOf(path, size, radius));
}

QImage PhotoThumbnails::thumbnail(const QString& path, QSize size, int radius) {
    if (path.isEmpty() || size.isEmpty()) {
        return {};
    }
    const QString key = keyOf(path, size, radius);
    if (const QImage* image = m_cache.object(key)) {
        return *image;
    }
    if (m_failed.contains(key)) {
        return {};
    }
    if (m_waiting.contains(key)) {
        // Asked again: it is on screen now, so it goes first.
        for (qsizetype i = m_queue.size() - 1; i >= 0; --i) {
            if (m_queue.at(i).key == key) {
                m_queue.move(i, m_queue.size() - 1);
                break;
            }
        }
        return {};
    }
    m_waiting.insert(key);
    m_queue.append({path, size, radius, key});
    while (m_queue.size() > maxQueued) {
        m_waiting.remove(m_queue.first().key);
        m_queue.removeFirst();
    }
    startNext();
    return {};
}

void PhotoThumbnails::startNext() {
    while (m_running < decoders && !m_queue.isEmpty()) {
        const Request request = m_queue.takeLast();
        ++m_running;
        auto job = runInBackground([path = request.path, size = request.size,
                                    radius = request.radius] { return decode(path, size, radius); },
                                   &m_pool);
        QCoro::connect(std::move(job), this, [this, request](const QImage& image) {
            --m_running;
            m_waiting.remove(request.key);
            if (image.isNull()) {
                m_failed.insert(request.key, new bool(true));
            } else {
                m_cache.insert(request.key, new QImage(image),
                               qMax<qsizetype>(1, image.sizeInBytes() / 1024));
            }
            emit ready(request.path);
            startNext();
        });
    }
}

QImage PhotoThumbnails::decode(const QString& path, QSize size, int radius) {
    QImage image;
    try {
        // Only as many pixels as the tile shows: JPEG decodes straight at a fraction of its size.
        image = PictureDecoder::decodeFileToBounds(path, size, Qt::KeepAspectRatioByExpanding);
    } catch (const std::exception&) {
        return {};
    }
    if (image.width() < size.width() || image.height() < size.height()) {
        image = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    // The middle of the photo, as the tile's square shows it.
    const QRect middle((image.width() - size.width()) / 2, (image.height() - size.height()) / 2,
                       size.width(), size.height());
    QImage tile(size, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    // Filled with the photo as a brush, so that the rounded corners are smooth.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(image));
    painter.setBrushOrigin(-middle.topLeft());
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    painter.end();
    return tile;
}

} // namespace glimmora
