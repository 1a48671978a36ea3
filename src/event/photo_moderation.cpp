#include "event/photo_moderation.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/file_system.h"
#include "base/json_values.h"

#include <QFile>

#include <algorithm>
#include <mutex>

namespace glimmora {

namespace {

// A moderation file is a few names per photo; anything far larger is not one.
constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

// A QSet has no stable order, so the names are sorted: equal states then give identical text.
Json sortedNames(const QSet<QString>& names) {
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    Json list = Json::array();
    for (const QString& name : sorted) {
        list.push_back(name.toStdString());
    }
    return list;
}

// One item that is not a string rejects the whole list. An empty array is valid and gives an empty
// set, and repeated names fold into one.
std::optional<QSet<QString>> namesOf(const Json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    QSet<QString> names;
    for (const Json& item : value) {
        if (!item.is_string()) {
            return std::nullopt;
        }
        names.insert(QString::fromStdString(item.get<std::string>()));
    }
    return names;
}

struct Candidate {
    bool present = false;
    std::optional<PhotoModerationState> state;
};

// Opened before it is looked for: a file renamed away meanwhile is simply not there.
Candidate readCandidate(const QString& path) {
    QFile file(path);
    if (!FileSystem::openForReading(file)) {
        return {file.exists(), std::nullopt};
    }
    if (file.size() > maxFileBytes) {
        return {true, std::nullopt};
    }
    return {true, PhotoModeration::fromJson(file.readAll())};
}

} // namespace

// Hiding wins over approval: a photo in both sets is not shown, whether or not approval is
// required.
bool PhotoModerationState::shownOnWall(const QString& photoFileName) const {
    if (hidden.contains(photoFileName)) {
        return false;
    }
    return !approvalRequired || approved.contains(photoFileName);
}

// While approval is required, a photo is either shown, hidden or waiting, never two of these at
// once.
bool PhotoModerationState::waiting(const QString& photoFileName) const {
    return approvalRequired && !approved.contains(photoFileName) && !hidden.contains(photoFileName);
}

QByteArray PhotoModeration::toJson(const PhotoModerationState& state) {
    Json document = Json::object();
    document["version"] = 1;
    document["approvalRequired"] = state.approvalRequired;
    document["showJoinCodeOnWall"] = state.showJoinCodeOnWall;
    document["hidden"] = sortedNames(state.hidden);
    document["approved"] = sortedNames(state.approved);
    return QByteArray::fromStdString(document.dump(2)) + '\n';
}

std::optional<PhotoModerationState> PhotoModeration::fromJson(const QByteArray& text) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so ends at the check below.
    const Json document = Json::parse(text.toStdString(), nullptr, false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    PhotoModerationState state;
    // A missing key leaves the default in place and counts as success; only a value of the wrong
    // type fails. So {} reads as the default state, while {"approvalRequired": 1} gives nothing.
    const auto flag = [&](const char* key, bool& target) {
        const auto found = document.find(key);
        if (found == document.end()) {
            return true;
        }
        if (!found->is_boolean()) {
            return false;
        }
        target = found->get<bool>();
        return true;
    };
    const auto names = [&](const char* key, QSet<QString>& target) {
        const auto found = document.find(key);
        if (found == document.end()) {
            return true;
        }
        std::optional<QSet<QString>> read = namesOf(*found);
        if (!read) {
            return false;
        }
        target = std::move(*read);
        return true;
    };
    if (!flag("approvalRequired", state.approvalRequired) ||
        !flag("showJoinCodeOnWall", state.showJoinCodeOnWall) || !names("hidden", state.hidden) ||
        !names("approved", state.approved)) {
        return std::nullopt;
    }
    return state;
}

PhotoModeration::Loaded PhotoModeration::read(const QString& eventFolder) {
    const QString path = joinPath(eventFolder, EventFolderNames::moderationFile);
    const QString backup = path + QStringLiteral(".bak");
    // Writers of this process wait; one of another process (the operator's, while the wall reads)
    // may be between its two renames, when only the backup is there, or may just have finished,
    // when only the new file is. So both are looked at, and both again when neither was there.
    const std::lock_guard guard(AtomicFile::lockFor(path));
    bool seen = false;
    for (int look = 0; look < 3; ++look) {
        for (const QString& candidate : {path, backup}) {
            const Candidate read = readCandidate(candidate);
            if (read.state) {
                return {std::move(*read.state), std::nullopt};
            }
            seen = seen || read.present;
        }
        if (seen) {
            break;
        }
    }
    if (!seen) {
        return {};
    }
    return {{}, QStringLiteral("The photo moderation file could not be read; no photo is hidden.")};
}

void PhotoModeration::write(const QString& eventFolder, const PhotoModerationState& state) {
    // The backup stays: it is what readers find while a write is between its renames, or after
    // a crash there.
    AtomicFile::writeString(joinPath(eventFolder, EventFolderNames::moderationFile), toJson(state),
                            true, false);
}

} // namespace glimmora
