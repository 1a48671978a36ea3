/*
 * Finds and registers the bundled font files and builds the family lists that design texts ask
 * for. Registration looks up the bundle folder, drops the remembered answers of isInstalled and
 * adds each font file to the font database. A family list starts with the requested family or the
 * default font's and ends with the emoji family if one was found. The remembered answers and the
 * registration each have their own mutex.
 */
#include "design/design_fonts.h"

#include "base/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QMutex>

namespace glimmora {

namespace {

// Whether the text engine has a family; asked for every design text, so remembered. Cleared
// when the bundle is registered.
QMutex installedMutex;
QHash<QString, bool> installedFamilies;

bool isInstalled(const QString& family) {
    const QMutexLocker lock(&installedMutex);
    const auto known = installedFamilies.constFind(family);
    if (known != installedFamilies.cend()) {
        return *known;
    }
    const bool installed = QFontDatabase::hasFamily(family);
    installedFamilies.insert(family, installed);
    return installed;
}

} // namespace

QString DesignFonts::emojiFamily() {
    // Looked up once, on the first call; later calls get that same answer, empty or not, even if
    // fonts are added afterwards. The order of candidates decides when several are installed.
    static const QString family = [] {
        for (const QString& candidate :
             {QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"),
              QStringLiteral("Apple Color Emoji")}) {
            if (QFontDatabase::hasFamily(candidate)) {
                return candidate;
            }
        }
        return QString();
    }();
    return family;
}

QStringList DesignFonts::familiesWithEmoji(const std::optional<QString>& family) {
    // A missing first family would make the emoji font the primary one, with its metrics.
    QStringList families{family && isInstalled(*family) ? *family : QFontInfo(QFont()).family()};
    const QString emoji = emojiFamily();
    // Skipped when the first family is the emoji font itself, so the list never names it twice.
    if (!emoji.isEmpty() && families.first() != emoji) {
        families.append(emoji);
    }
    return families;
}

QString DesignFonts::bundleFolder() {
    return bundleFolderFor(QCoreApplication::applicationDirPath());
}

QString DesignFonts::bundleFolderFor(const QString& programFolder) {
    // With the program in /opt/app/bin this tries /opt/app/bin/fonts, then
    // /opt/app/share/glimmora/fonts, as cleanPath resolves the "..".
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
    {
        const QMutexLocker installedLock(&installedMutex);
        installedFamilies.clear();
    }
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
            // Several files, such as a regular and a bold cut, can report the same family; it is
            // listed once.
            if (!families.contains(family)) {
                families.append(family);
            }
        }
    }
    return families;
}

} // namespace glimmora
