/*
 * Checks a folder name against Windows limits using string work alone, without touching the disk.
 * The refusal tests run from the name itself to the full path, and the first that fails supplies
 * the message. The length test measures the deepest path built here, so it has to follow any
 * change to the names used inside an event folder.
 */
#include "event/portable_folder_name.h"

#include "base/app_paths.h"
#include "event/event_folder_names.h"

#include <QDir>
#include <QStringList>

namespace glimmora {

namespace {

// Windows opens these as devices whatever their extension: "con.txt" is the console too.
bool isReservedDeviceName(const QString& folderName) {
    static const QStringList devices = [] {
        QStringList names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                          QStringLiteral("NUL")};
        for (const QString& port : {QStringLiteral("COM"), QStringLiteral("LPT")}) {
            for (const QString& digit :
                 {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                  QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                  QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                  QStringLiteral("9"), QStringLiteral("\u00B9"), QStringLiteral("\u00B2"),
                  QStringLiteral("\u00B3")}) {
                names.append(port + digit);
            }
        }
        return names;
    }();
    // Only the part before the first dot counts, without outer spaces: "Lpt1.party" is refused
    // through "Lpt1", while "Company" passes because the whole stem must match.
    const QString stem = folderName.section(u'.', 0, 0).trimmed();
    return devices.contains(stem, Qt::CaseInsensitive);
}

} // namespace

QString PortableFolderName::deepestPath(const QString& folderName, const QString& saveLocation) {
    QString location = QDir::toNativeSeparators(saveLocation);
    // Both separators are stripped on every platform, since toNativeSeparators changes nothing
    // outside Windows. A lone "/" is kept as the root.
    while (location.size() > 1 && (location.endsWith(u'/') || location.endsWith(u'\\'))) {
        location.chop(1);
    }
    // A filler id of the greatest length stands in for real ones, so the result is an upper bound.
    const QString longestId(EventFolderNames::longestSubmissionId, u'x');
    // The record is written under a temporary name first, the longest name in the folder.
    return joinPath(location, folderName, EventFolderNames::photosFolder,
                    EventFolderNames::photoRecordFileName(longestId) + QStringLiteral(".part"));
}

std::optional<QString> PortableFolderName::refusal(const QString& folderName,
                                                   const QString& saveLocation) {
    if (isReservedDeviceName(folderName)) {
        return QStringLiteral("Windows reserves this name; please choose another event name");
    }
    for (const QChar c : folderName) {
        if (c.unicode() < 0x20) {
            return QStringLiteral("Please remove control characters from the event name");
        }
    }
    // The size counts UTF-16 units, as Windows does: 259 passes and 260 is refused.
    if (!saveLocation.isEmpty() && deepestPath(folderName, saveLocation).size() > longestPath) {
        return QStringLiteral(
            "The event name is too long for this save location; please choose a shorter "
            "name or a location nearer the top of the drive");
    }
    return std::nullopt;
}

} // namespace glimmora
