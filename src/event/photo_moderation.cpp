#include "event/photo_moderation.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/file_system.h"
#include "base/json_values.h"

#include <QFile>

#include <algorithm>

namespace glimmora {

namespace {

// A moderation file is a few names per photo; anything far larger is not one.
constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

Json sortedNames(const QSet<QString>& names) {
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    Json list = Json::array();
    for (const QString& name : sorted) {
        list.push_back(name.toStdString());
    }
    return list;
}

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

} // namespace

bool PhotoModerationState::shownOnWall(const QString& photoFileName) const {
    if (hidden.contains(photoFileName)) {
        return false;
    }
    return !approvalRequired || approved.contains(photoFileName);
}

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
    const Json document = Json::parse(text.toStdString(), nullptr, false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    PhotoModerationState state;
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
    const QString path = joinPath(eventFolder, fileName);
    QFile file(path);
    if (!file.exists()) {
        return {};
    }
    const QString damaged =
        QStringLiteral("The photo moderation file could not be read; no photo is hidden.");
    if (!FileSystem::openForReading(file) || file.size() > maxFileBytes) {
        return {{}, damaged};
    }
    std::optional<PhotoModerationState> state = fromJson(file.readAll());
    if (!state) {
        return {{}, damaged};
    }
    return {std::move(*state), std::nullopt};
}

void PhotoModeration::write(const QString& eventFolder, const PhotoModerationState& state) {
    AtomicFile::writeString(joinPath(eventFolder, fileName), toJson(state), false, false);
}

} // namespace glimmora
