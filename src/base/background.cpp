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

Q_GLOBAL_STATIC(DiskThreadPool, diskPool)

} // namespace

QThreadPool* diskThreadPool() {
    return diskPool();
}

} // namespace glimmora
