#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

class QTimer;

namespace glimmora {

// A picture from a file, decoded off the UI thread once per path and held while its path
// stays. A new path drops the held picture at once; a failed load leaves none, silently.
// A sized picture is decoded for the size it is shown at instead, and again when that size
// changes; the latest request wins.
class LoadedPicture : public QObject {
    Q_OBJECT

public:
    // Blocking decode, run on a worker thread; may raise.
    using Decoder = std::function<QImage(const QString& path)>;
    // The same for the size the picture is shown at, in device pixels.
    using SizedDecoder = std::function<QImage(const QString& path, QSize shownSize)>;

    explicit LoadedPicture(Decoder decoder, QObject* parent = nullptr);
    // Nothing is decoded before a shown size is given. A new size is decoded once it has held
    // for `settleMs` (a window being dragged wider asks for one decode, not one per step);
    // the picture already held stays on show meanwhile.
    LoadedPicture(SizedDecoder decoder, int settleMs, QObject* parent = nullptr);

    // Used from the next load on, e.g. to decode at a new shown size.
    void setDecoder(Decoder decoder);
    // An empty path holds nothing.
    void setPath(const QString& path);
    const QString& path() const { return m_path; }
    const QImage& image() const { return m_image; }
    bool isLoading() const { return m_loading; }

    // Sized pictures only; an empty size decodes nothing.
    void setShownSize(QSize size);
    QSize shownSize() const { return m_shownSize; }
    // The shown size the held picture was decoded for.
    QSize decodedSize() const { return m_decodedSize; }

signals:
    // The held picture was dropped or a new one arrived.
    void changed();
    // The load of the current path ended, with or without a picture.
    void settled();

private:
    void decodeShownSize();
    QCoro::Task<> load(QString path, QSize size, quint64 generation);
    void apply(quint64 generation, const QImage& image, QSize size);

    SizedDecoder m_decoder;
    QTimer* m_settle = nullptr;
    int m_settleMs = 0;
    QString m_path;
    QImage m_image;
    QSize m_shownSize;
    // The size of the last decode asked for the current path, and of the held picture.
    QSize m_requestedSize;
    QSize m_decodedSize;
    quint64 m_generation = 0;
    bool m_loading = false;
};

} // namespace glimmora
