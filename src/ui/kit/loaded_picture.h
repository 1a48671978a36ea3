#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

namespace glimmora {

// A picture from a file, decoded off the UI thread once per path and held while its path
// stays. A new path drops the held picture at once; a failed load leaves none, silently.
class LoadedPicture : public QObject {
    Q_OBJECT

public:
    // Blocking decode, run on a worker thread; may raise.
    using Decoder = std::function<QImage(const QString& path)>;

    explicit LoadedPicture(Decoder decoder, QObject* parent = nullptr);

    // Used from the next load on, e.g. to decode at a new shown size.
    void setDecoder(Decoder decoder) { m_decoder = std::move(decoder); }
    // An empty path holds nothing.
    void setPath(const QString& path);
    const QString& path() const { return m_path; }
    const QImage& image() const { return m_image; }
    bool isLoading() const { return m_loading; }

signals:
    // The held picture was dropped or a new one arrived.
    void changed();
    // The load of the current path ended, with or without a picture.
    void settled();

private:
    QCoro::Task<> load(QString path, quint64 generation);
    void apply(quint64 generation, const QImage& image);

    Decoder m_decoder;
    QString m_path;
    QImage m_image;
    quint64 m_generation = 0;
    bool m_loading = false;
};

} // namespace glimmora
