/*
 * Holds two separate thread pools, each built when its accessor is first called and, at exit,
 * destroyed only after its queued and running work is done.
 */
#include "base/background.h"

#include <QGlobalStatic>

namespace glimmora {

namespace {

class DiskThreadPool : public QThreadPool {
public:
    DiskThreadPool() {
        setMaxThreadCount(8);
        setObjectName(QStringLiteral("disk"));
    }
    // Writes in flight at exit are finished, never cut off.
    ~DiskThreadPool() override { waitForDone(); }
};

// Once the pool has been destroyed during exit, the accessor gives null.
Q_GLOBAL_STATIC(DiskThreadPool, diskPool)

class WriteThreadPool : public QThreadPool {
public:
    WriteThreadPool() {
        setMaxThreadCount(4);
        setObjectName(QStringLiteral("write"));
    }
    ~WriteThreadPool() override { waitForDone(); }
};

Q_GLOBAL_STATIC(WriteThreadPool, writePool)

} // namespace

QThreadPool* diskThreadPool() {
    return diskPool();
}

QThreadPool* writeThreadPool() {
    return writePool();
}

} // namespace glimmora
