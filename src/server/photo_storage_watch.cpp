/*
 * Keeps the last storage failure and clears it when a photo is stored, the folder changes or a
 * probe write succeeds. All of these go through set(), which also runs the probe timer and signals
 * a change.
 */
#include "server/photo_storage_watch.h"

#include "base/background.h"

#include <QCoro/QCoroTask>
#include <QDebug>
#include <QPointer>

namespace glimmora {

// The timer is a child, so that it moves with the server to the server's thread.
PhotoStorageWatch::PhotoStorageWatch(QObject* parent) : QObject(parent), m_probeTimer(this) {
    m_probeTimer.setInterval(probeIntervalMs);
    connect(&m_probeTimer, &QTimer::timeout, this, &PhotoStorageWatch::probe);
}

void PhotoStorageWatch::watch(const QString& eventFolder) {
    if (eventFolder != m_eventFolder) {
        m_eventFolder = eventFolder;
        set(std::nullopt);
    }
}

void PhotoStorageWatch::failed(const PhotoStorageFailure& failure) {
    set(failure);
}

void PhotoStorageWatch::stored() {
    set(std::nullopt);
}

QString PhotoStorageWatch::problemText() const {
    return m_failure ? QStringLiteral("Photos cannot be saved: %1").arg(m_failure->text())
                     : QString();
}

// The newest failure is always kept, but changed() is emitted only when a problem appears, ends or
// turns into another kind, so repeated failures of one kind stay quiet.
void PhotoStorageWatch::set(std::optional<PhotoStorageFailure> failure) {
    const bool kindChanged = failure.has_value() != m_failure.has_value() ||
                             (failure && failure->kind != m_failure->kind);
    m_failure = std::move(failure);
    if (m_failure && !m_eventFolder.isEmpty()) {
        // Restarts a running timer: a failure 2 seconds into the wait puts the probe off by a full
        // 3 seconds again.
        m_probeTimer.start();
    } else {
        m_probeTimer.stop();
    }
    if (!kindChanged) {
        return;
    }
    if (m_failure) {
        qDebug().noquote() << problemText() + QStringLiteral(": ") + m_failure->detail;
    } else {
        qDebug().noquote() << "Photos can be saved again";
    }
    emit changed();
}

void PhotoStorageWatch::probe() {
    // One probe at a time, so a slow disk does not gather a pile of them.
    if (m_probing || !m_failure) {
        return;
    }
    m_probing = true;
    const QPointer<PhotoStorageWatch> self(this);
    const QString folder = m_eventFolder;
    auto check = [folder] { return PhotoStorageFailure::probe(folder); };
    QCoro::connect(runOnDisk(std::move(check)), this,
                   [this, folder](const std::optional<PhotoStorageFailure>& found) {
                       // Reset before the early return, or an outdated result would block later
                       // probes.
                       m_probing = false;
                       // An upload may have told more meanwhile, or the folder changed.
                       if (folder != m_eventFolder || !m_failure) {
                           return;
                       }
                       set(found);
                   });
}

} // namespace glimmora
