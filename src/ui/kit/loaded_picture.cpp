#include "ui/kit/loaded_picture.h"

#include "base/background.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace glimmora {

LoadedPicture::LoadedPicture(Decoder decoder, QObject* parent) : QObject(parent) {
    setDecoder(std::move(decoder));
}

LoadedPicture::LoadedPicture(SizedDecoder decoder, int settleMs, QObject* parent)
    : QObject(parent), m_decoder(std::move(decoder)), m_settle(new QTimer(this)),
      m_settleMs(settleMs) {
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, &LoadedPicture::decodeShownSize);
}

void LoadedPicture::setDecoder(Decoder decoder) {
    m_decoder = [decoder = std::move(decoder)](const QString& path, QSize) {
        return decoder(path);
    };
}

void LoadedPicture::setPath(const QString& path) {
    if (path == m_path) {
        return;
    }
    m_path = path;
    ++m_generation;
    const bool held = !m_image.isNull();
    m_image = QImage();
    m_requestedSize = QSize();
    m_decodedSize = QSize();
    m_loading = !path.isEmpty();
    if (held) {
        emit changed();
    }
    if (!m_loading) {
        if (m_settle) {
            m_settle->stop();
        }
        emit settled();
    } else if (m_settle) {
        // From the event loop: a widget given its picture before the layout placed it is
        // decoded at its placed size, not at its first one.
        m_settle->start(0);
    } else {
        QCoro::connect(load(path, QSize(), m_generation), this, [] {});
    }
}

void LoadedPicture::setShownSize(QSize size) {
    if (!m_settle || size == m_shownSize) {
        return;
    }
    m_shownSize = size;
    if (m_path.isEmpty()) {
        return;
    }
    if (size == m_requestedSize) {
        // Back at the size being decoded or held.
        m_settle->stop();
        return;
    }
    // The first picture of a path comes as soon as it can; a new size of a picture already
    // asked for waits until the size holds.
    const bool first = m_requestedSize.isEmpty();
    if (!first || !m_settle->isActive()) {
        m_settle->start(first ? 0 : m_settleMs);
    }
}

void LoadedPicture::decodeShownSize() {
    if (m_path.isEmpty() || m_shownSize.isEmpty() || m_shownSize == m_requestedSize) {
        return;
    }
    // A decode still running for another size is never used.
    ++m_generation;
    m_requestedSize = m_shownSize;
    m_loading = true;
    QCoro::connect(load(m_path, m_shownSize, m_generation), this, [] {});
}

QCoro::Task<> LoadedPicture::load(QString path, QSize size, quint64 generation) {
    const QPointer<LoadedPicture> alive(this);
    QImage image;
    // Named before it is awaited: GCC 12 destroys a lambda temporary inside co_await twice.
    auto decode = [decoder = m_decoder, path, size] { return decoder(path, size); };
    try {
        image = co_await runInBackground(std::move(decode));
    } catch (const std::exception& error) {
        qDebug().noquote() << "Unable to load design picture:" << error.what();
    }
    if (!alive) {
        co_return;
    }
    // Applied from the event loop even when the decode finished before it was awaited, so a
    // new path always shows nothing first.
    QMetaObject::invokeMethod(
        this,
        [this, generation, size, image = std::move(image)] { apply(generation, image, size); },
        Qt::QueuedConnection);
}

void LoadedPicture::apply(quint64 generation, const QImage& image, QSize size) {
    // A picture for a path, or a size, no longer shown is never used.
    if (generation != m_generation) {
        return;
    }
    m_loading = false;
    const bool held = !m_image.isNull();
    m_image = image;
    m_decodedSize = size;
    if (held || !m_image.isNull()) {
        emit changed();
    }
    emit settled();
}

} // namespace glimmora
