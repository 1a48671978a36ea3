#include "ui/photos/photo_thumbnails.h"

#include "base/background.h"

#include <QImageReader>

namespace glimmora {

PhotoThumbnails::PhotoThumbnails(int budgetKiB, QObject* parent)
    : QObject(parent), m_cache(budgetKiB), m_failed(4096) {
    m_pool.setMaxThreadCount(decoders);
}

PhotoThumbnails::~PhotoThumbnails() {
    m_queue.clear();
    m_pool.waitForDone();
}

QString PhotoThumbnails::keyOf(const QString& path, QSize size) {
    return QStringLiteral("%1x%2|%3").arg(size.width()).arg(size.height()).arg(path);
}

bool PhotoThumbnails::failed(const QString& path, QSize size) const {
    return m_failed.contains(keyOf(path, size));
}

QImage PhotoThumbnails::thumbnail(const QString& path, QSize size) {
    if (path.isEmpty() || size.isEmpty()) {
        return {};
    }
    const QString key = keyOf(path, size);
    if (const QImage* image = m_cache.object(key)) {
        return *image;
    }
    if (m_failed.contains(key)) {
        return {};
    }
    if (m_waiting.contains(key)) {
        // Asked again: it is on screen now, so it goes first.
        for (qsizetype i = 0; i < m_queue.size(); ++i) {
            if (m_queue.at(i).path == path && m_queue.at(i).size == size) {
                m_queue.move(i, m_queue.size() - 1);
                break;
            }
        }
        return {};
    }
    m_waiting.insert(key);
    m_queue.append({path, size});
    while (m_queue.size() > maxQueued) {
        m_waiting.remove(keyOf(m_queue.first().path, m_queue.first().size));
        m_queue.removeFirst();
    }
    startNext();
    return {};
}

void PhotoThumbnails::startNext() {
    while (m_running < decoders && !m_queue.isEmpty()) {
        const Request request = m_queue.takeLast();
        ++m_running;
        auto job = runInBackground(
            [path = request.path, size = request.size] { return decode(path, size); }, &m_pool);
        QCoro::connect(std::move(job), this, [this, request](const QImage& image) {
            --m_running;
            const QString key = keyOf(request.path, request.size);
            // Dropped from the queue meanwhile or not, a decoded picture is kept.
            m_waiting.remove(key);
            if (image.isNull()) {
                m_failed.insert(key, new bool(true));
            } else {
                m_cache.insert(key, new QImage(image),
                               qMax<qsizetype>(1, image.sizeInBytes() / 1024));
            }
            emit ready(request.path);
            startNext();
        });
    }
}

QImage PhotoThumbnails::decode(const QString& path, QSize size) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize full = reader.size();
    if (!full.isValid()) {
        QImage whole = reader.read();
        if (whole.isNull()) {
            return {};
        }
        full = whole.size();
        return whole.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .copy(QRect(QPoint(0, 0), size));
    }
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        full.transpose();
    }
    QSize scaled = full.scaled(size, Qt::KeepAspectRatioByExpanding);
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        reader.setScaledSize(scaled.transposed());
    } else {
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    // Cropped to the tile's square from the middle, as the tile shows it.
    const QRect middle((image.width() - size.width()) / 2, (image.height() - size.height()) / 2,
                       size.width(), size.height());
    return image.copy(middle).convertToFormat(QImage::Format_RGB32);
}

} // namespace glimmora
