#include "base/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace glimmora {

QString joinPath(const QString& base, const QString& name) {
    if (base.isEmpty()) {
        return name;
    }
    if (base.endsWith(u'/') || base.endsWith(u'\\')) {
        return base + name;
    }
    return base + QDir::separator() + name;
}

QString lastPathPart(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

QString applicationFilesFolder() {
    QString root = qEnvironmentVariable("APPDATA");
    if (root.isEmpty()) {
        // Not the temporary folder where avoidable: it is wiped at reboot, and the running
        // event must be found again after a crash or power cut.
        root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    if (root.isEmpty()) {
        root = QDir::tempPath();
    }
    // A contract with installations in use, which find the running event and the last save
    // location under this name: it must not change.
    return joinPath(QDir::toNativeSeparators(root), QStringLiteral("QuorvelEvent"));
}

} // namespace glimmora
