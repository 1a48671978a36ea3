#include "base/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace glimmora {

QString joinPath(const QString& base, const QString& name) {
    // One form per platform: "C:/Events" joined on Windows must not become "C:/Events\Gala".
    const QString first = QDir::toNativeSeparators(base);
    const QString second = QDir::toNativeSeparators(name);
    if (first.isEmpty()) {
        return second;
    }
    if (first.endsWith(u'/') || first.endsWith(u'\\')) {
        return first + second;
    }
    return first + QDir::separator() + second;
}

bool samePath(const QString& a, const QString& b) {
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity caseRule = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity caseRule = Qt::CaseSensitive;
#endif
    return QDir::cleanPath(QDir::fromNativeSeparators(a))
               .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), caseRule) == 0;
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
