#pragma once

#include <QCache>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

namespace glimmora {

// Small pictures of photos, decoded at the size they are shown on threads of their own and kept
// in a bounded cache that drops the least recently shown first. The most recent requests are
// decoded first, and requests left far behind by a fast scroll are dropped.
class PhotoThumbnails : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultBudgetKiB = 48 * 1024;
    static constexpr int decoders = 2;
    // About two screens of tiles: older requests are no longer on screen.
    static constexpr int maxQueued = 96;

    explicit PhotoThumbnails(int budgetKiB = defaultBudgetKiB, QObject* parent = nullptr);
    ~PhotoThumbnails() override;

    // The photo filling `size` (cropped to it, its corners rounded by `radius`) when decoded;
    // otherwise asks for it and gives a null image. A photo that cannot be decoded stays null and
    // is not asked for again.
    QImage thumbnail(const QString& path, QSize size, int radius = 0);
    bool failed(const QString& path, QSize size, int radius = 0) const;
    int cachedCount() const { return m_cache.count(); }
    int pendingCount() const { return int(m_queue.size()) + m_running; }

    // Decodes only as much of the file as `size` needs.
    static QImage decode(const QString& path, QSize size, int radius = 0);

signals:
    void ready(const QString& path);

private:
    struct Request {
        QString path;
        QSize size;
        int radius = 0;
        QString key;
    };
    static QString keyOf(const QString& path, QSize size, int radius);
    void startNext();

    QCache<QString, QImage> m_cache;
    QCache<QString, bool> m_failed;
    QList<Request> m_queue;
    QSet<QString> m_waiting;
    int m_running = 0;
    QThreadPool m_pool;
};

} // namespace glimmora
