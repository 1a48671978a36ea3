/*
 * Converts a guest photo's record to and from JSON and judges how much of it is filled in. Reading
 * accepts incomplete records, so callers use hasGuestTexts or isComplete to decide whether one is
 * usable for their purpose.
 */
#include "event/photo_record.h"

#include "base/file_system.h"
#include "base/json_values.h"

#include <QFileInfo>

#include <exception>

namespace glimmora {

QByteArray PhotoRecord::toJson() const {
    Json json = Json::object();
    json["eventId"] = jsonString(eventId);
    json["submissionId"] = jsonString(submissionId);
    json["photoFileName"] = jsonString(photoFileName);
    json["guestName"] = jsonString(guestName);
    json["guestMessage"] = jsonString(guestMessage);
    // An empty phone number leaves the member out altogether, unlike a missing device id or upload
    // time, which is written as null.
    if (!phoneNumber.isEmpty()) {
        json["phoneNumber"] = jsonString(phoneNumber);
    }
    json["deviceId"] = jsonOptionalString(deviceId);
    json["uploadedAt"] = uploadedAt ? jsonString(uploadedAt->toIsoString()) : Json(nullptr);
    return dumpJson(json);
}

std::optional<PhotoRecord> PhotoRecord::fromJson(const QByteArray& bytes) {
    Json json;
    try {
        json = parseJson(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!json.is_object()) {
        return std::nullopt;
    }
    // Shared by every member except the device id, which is read separately so that it is not
    // trimmed.
    const auto text = [&](const char* key) { return jsonText(jsonMember(json, key)).trimmed(); };
    return PhotoRecord{.eventId = text("eventId"),
                       .submissionId = text("submissionId"),
                       .photoFileName = text("photoFileName"),
                       .guestName = text("guestName"),
                       .guestMessage = text("guestMessage"),
                       .phoneNumber = text("phoneNumber"),
                       .deviceId = jsonTextForm(jsonMember(json, "deviceId")),
                       .uploadedAt = DateTime::parseIso(text("uploadedAt"))};
}

std::optional<PhotoRecord> PhotoRecord::readFile(const QString& path) {
    // A file of exactly maxFileBytes is still read. A missing file has size 0 here and goes on to
    // readAll.
    if (QFileInfo(path).size() > maxFileBytes) {
        return std::nullopt;
    }
    return fromJson(FileSystem::readAll(path));
}

bool PhotoRecord::hasGuestTexts() const {
    return !guestName.isEmpty() && !guestMessage.isEmpty();
}

// The upload time is required because records are listed by it.
bool PhotoRecord::isComplete() const {
    return hasGuestTexts() && !photoFileName.isEmpty() && uploadedAt.has_value();
}

} // namespace glimmora
