#include "design/design_fonts.h"

#include "base/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMutex>

namespace glimmora {

QString DesignFonts::bundleFolder() {
    return bundleFolderFor(QCoreApplication::applicationDirPath());
}

QString DesignFonts::bundleFolderFor(const QString& programFolder) {
    const QString beside = QDir::cleanPath(joinPath(programFolder, QStringLiteral("fonts")));
    if (QFileInfo(beside).isDir()) {
        return beside;
    }
    const QString installed =
        QDir::cleanPath(joinPath(programFolder, QStringLiteral(".."), QStringLiteral("share"),
                                 QStringLiteral("glimmora"), QStringLiteral("fonts")));
    return QFileInfo(installed).isDir() ? installed : beside;
}

QStringList DesignFonts::registerBundled() {
    static QMutex mutex;
    static bool registered = false;
    static QStringList families;
    const QMutexLocker lock(&mutex);
    if (registered) {
        return families;
    }
    registered = true;
    const QDir folder(bundleFolder());
    const QStringList files = folder.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                               QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(folder.filePath(file));
        if (id < 0) {
            qDebug().noquote() << "Unable to register font:" << folder.filePath(file);
            continue;
        }
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family)) {
                families.append(family);
            }
        }
    }
    return families;
}

} // namespace glimmora
