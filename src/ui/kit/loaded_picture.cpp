#include "ui/kit/loaded_picture.h"

#include "base/background.h"

#include <QDebug>
#include <QPointer>

#include <exception>

namespace glimmora {

LoadedPicture::LoadedPicture(Decoder decoder, QObject* parent)
    : QObject(parent), m_decoder(std::move(decoder)) {}

void LoadedPicture::setPath(const QString& path) {
    if (path == m_path) {
        return;
    }
    m_path = path;
    ++m_generation;
    const bool held = !m_image.isNull();
    m_image = QImage();
    m_loading = !path.isEmpty();
    if (held) {
        emit changed();
    }
    if (m_loading) {
        QCoro::connect(load(path, m_generation), this, [] {});
    } else {
        emit settled();
    }
}

QCoro::Task<> LoadedPicture::load(QString path, quint64 generation) {
    const QPointer<LoadedPicture> alive(this);
    QImage image;
    // Named before it is awaited: GCC 12 destroys a lambda temporary inside co_await twice.
    auto decode = [decoder = m_decoder, path] { return decoder(path); };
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
        this, [this, generation, image = std::move(image)] { apply(generation, image); },
        Qt::QueuedConnection);
}

void LoadedPicture::apply(quint64 generation, const QImage& image) {
    // A picture for a path no longer shown is never used.
    if (generation != m_generation) {
        return;
    }
    m_loading = false;
    m_image = image;
    if (!m_image.isNull()) {
        emit changed();
    }
    emit settled();
}

} // namespace glimmora
