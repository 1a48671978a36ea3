#pragma once

#include "event/photo_storage_failure.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace glimmora {

// Whether guest photos can be saved in the event folder just now: a failed save says no until a
// photo is saved again or a probe write, tried every few seconds meanwhile, works. Lives on the
// server's thread; probes run on the disk threads.
class PhotoStorageWatch : public QObject {
    Q_OBJECT

public:
    static constexpr int probeIntervalMs = 3000;

    explicit PhotoStorageWatch(QObject* parent = nullptr);

    // The folder photos are saved in; another one starts with a clean slate.
    void watch(const QString& eventFolder);
    const QString& eventFolder() const { return m_eventFolder; }
    void failed(const PhotoStorageFailure& failure);
    void stored();

    const std::optional<PhotoStorageFailure>& failure() const { return m_failure; }
    // "Photos cannot be saved: the event folder is read-only", or empty while photos are saved.
    QString problemText() const;

signals:
    void changed();

private:
    void set(std::optional<PhotoStorageFailure> failure);
    void probe();

    QString m_eventFolder;
    std::optional<PhotoStorageFailure> m_failure;
    QTimer m_probeTimer;
    bool m_probing = false;
};

} // namespace glimmora
