/*
 * Keeps one small JSON file per event that names the process showing that event's wall, and judges
 * from it whether that wall still runs. take() writes a file of its own and renames it to the
 * event's path, find() reads that path from another process, and the destructor removes it again.
 * The file alone proves nothing: its start time and program must match what
 * ForeignProcess::identify() reports for the process id now. Both sides get the path from
 * pathFor(), and an empty one, for want of a usable folder, makes find() and take() give up.
 */
#include "livewall/live_wall_registration.h"

#include "base/app_paths.h"
#include "base/file_system.h"
#include "base/json_values.h"
#include "livewall/live_wall_windows.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace glimmora {

namespace {

// A registration is three short values; anything larger is not one.
constexpr qint64 maxFileBytes = 4096;

#ifndef Q_OS_WIN
// Only this user may write there: a folder of this user's, not a link, closed to others.
bool ownFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat looks at the entry itself, so a link to a folder fails S_ISDIR instead of being
    // followed. A missing path fails here as well.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != geteuid()) {
        return false;
    }
    // The mask covers the group and other bits: 0755 leaves 055 and is tightened to 0700, while
    // 0700 leaves 0 and needs no change. chmod follows links, so it must come after the test
    // above.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        return false;
    }
    return true;
}

// A regular file of this user's, not a link. Its permission bits are not looked at; keeping others
// out is the folder's part.
bool ownFile(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == geteuid();
}
#endif

// Links are resolved, as find() does with its argument, so two spellings of one program compare
// equal. The canonical path is empty when the file no longer exists; the plain path then stands
// in.
QString ownExecutable() {
    const QString path = QCoreApplication::applicationFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// Missing, oversized, malformed and incomplete files all give nothing, and callers cannot tell
// them apart. For take() each of them is a leftover to clear away.
std::optional<LiveWallRegistration::Wall> readRegistration(const QString& path) {
#ifndef Q_OS_WIN
    if (!ownFile(path)) {
        return std::nullopt;
    }
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes) {
        return std::nullopt;
    }
    try {
        const Json json = parseJson(file.readAll());
        const std::optional<qint64> processId = readInteger(jsonMember(json, "processId"));
        const std::optional<qint64> startTime = readInteger(jsonMember(json, "startTime"));
        const QString executable = jsonText(jsonMember(json, "executable"));
        if (!processId || !startTime || executable.isEmpty()) {
            return std::nullopt;
        }
        return LiveWallRegistration::Wall{*processId, {executable, *startTime}};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The registered wall, if it still runs as it registered.
std::optional<LiveWallRegistration::Wall> runningWall(const QString& path) {
    const std::optional<LiveWallRegistration::Wall> wall = readRegistration(path);
    // An ended process has no identity, and a reused id has another: a wall registered as 4120
    // with start time 100 does not match a process 4120 started at 900. A file naming this process
    // counts as no wall, so take() may replace it.
    if (!wall || wall->processId == QCoreApplication::applicationPid() ||
        ForeignProcess::identify(wall->processId) != wall->identity) {
        return std::nullopt;
    }
    return wall;
}

} // namespace

QString LiveWallRegistration::folder() {
#ifdef Q_OS_WIN
    // The user's own local application data, which other users cannot write.
    QString root = qEnvironmentVariable("LOCALAPPDATA");
    if (root.isEmpty()) {
        root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    if (root.isEmpty()) {
        return {};
    }
    const QString path = joinPath(QDir::toNativeSeparators(root), QStringLiteral("QuorvelEvent"),
                                  QStringLiteral("Live Walls"));
    return QDir().mkpath(path) ? path : QString();
#else
    // Never the shared temporary folder, where another user could leave a registration naming
    // one of this user's processes.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The parent is checked as strictly as the folder made in it, since whoever can write to the
    // parent could exchange that folder.
    if (runtime.isEmpty() || !ownFolder(runtime)) {
        return {};
    }
    const QString path = joinPath(runtime, QStringLiteral("glimmora-live-walls"));
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    // The result of mkdir is not needed: it fails when the folder exists already, and this check
    // judges whatever stands there, new or found.
    return ownFolder(path) ? path : QString();
#endif
}

// The wall and the operator application must reach the same name from the event id alone. Asking
// for a path also creates the folder when it is missing.
QString LiveWallRegistration::pathFor(const QString& eventId) {
    const QString registrations = folder();
    if (registrations.isEmpty()) {
        return {};
    }
    return joinPath(registrations,
                    LiveWallWindows::endpointNameFor(eventId) + QStringLiteral(".wall"));
}

std::optional<LiveWallRegistration::Wall> LiveWallRegistration::find(const QString& eventId,
                                                                     const QString& executable) {
    const QString path = pathFor(eventId);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<Wall> wall = runningWall(path);
    const QString canonical = QFileInfo(executable).canonicalFilePath();
    if (!wall || wall->identity.executable != (canonical.isEmpty() ? executable : canonical)) {
        return std::nullopt;
    }
    return wall;
}

LiveWallRegistration::LiveWallRegistration(QString eventId) : m_eventId(std::move(eventId)) {}

LiveWallRegistration::~LiveWallRegistration() {
    if (!m_taken) {
        return;
    }
    // Only its own: a registration that names another process is that wall's.
    const QString path = pathFor(m_eventId);
    const std::optional<Wall> registered = readRegistration(path);
    // Read again from disk, because m_taken only tells that the registration was this process's
    // once.
    if (registered && registered->processId == QCoreApplication::applicationPid()) {
        FileSystem::removeQuietly(path);
    }
}

bool LiveWallRegistration::take() {
    if (m_taken) {
        return true;
    }
    const QString path = pathFor(m_eventId);
    const qint64 self = QCoreApplication::applicationPid();
    // The start time comes from the same identify() that readers call later, so both sides measure
    // it alike.
    const std::optional<ForeignProcess::Identity> identity = ForeignProcess::identify(self);
    if (path.isEmpty() || !identity) {
        return false;
    }
    Json json = Json::object();
    json["processId"] = self;
    json["startTime"] = identity->startTime;
    json["executable"] = jsonString(ownExecutable());
    // The process id in the name keeps two walls starting together from writing to one file.
    const QString written = path + QStringLiteral(".%1.tmp").arg(self);
    try {
        FileSystem::writeDurably(written, dumpJson(json));
    } catch (const std::exception& error) {
        qDebug().noquote() << "Live Wall window not registered:" << error.what();
        return false;
    }
    // Renamed into place only where nothing stands: a wall that still runs keeps its own, one
    // that ended gives way.
    for (int attempt = 0; attempt < 2 && !m_taken; ++attempt) {
        if (QFile::rename(written, path)) {
            m_taken = true;
        } else if (!runningWall(path)) {
            // A leftover costs the first attempt: it is removed here and the second attempt
            // renames into the free place. If another wall registers in between, the second rename
            // fails and take() returns false.
            FileSystem::removeQuietly(path);
        } else {
            break;
        }
    }
    // After a successful rename nothing is left under this name; otherwise the unused file goes.
    FileSystem::removeQuietly(written);
    return m_taken;
}

} // namespace glimmora
