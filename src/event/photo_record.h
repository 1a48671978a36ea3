#pragma once

#include "base/date_time.h"
#include "base/upload_limits.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace glimmora {

// One guest photo's record: the JSON file stored beside the photo in the event's "Photos" folder.
// The upload writes it; the guest CSV, the export and the live wall read it.
struct PhotoRecord {
    // No record an upload writes is larger than the upload's whole body.
    static constexpr qint64 maxFileBytes = UploadLimits::maxBodyBytes;

    QString eventId;
    QString submissionId;
    QString photoFileName;
    QString guestName;
    QString guestMessage;
    QString phoneNumber;                // empty: none asked for or given, and none written
    std::optional<QString> deviceId;    // nothing: written as null
    std::optional<DateTime> uploadedAt; // nothing: missing or not a time

    // The record file's bytes: compact UTF-8 JSON with the members in this order.
    QByteArray toJson() const;
    // Whatever the bytes hold, as readers have always taken it: texts trimmed, a number as its
    // text, a missing or null member as "" (the device id as nothing, and kept as sent).
    // Nothing only when the bytes are no JSON object.
    static std::optional<PhotoRecord> fromJson(const QByteArray& bytes);
    // The record file read as fromJson reads bytes; nothing, unread, when it is larger than
    // maxFileBytes. Raises when the file cannot be read.
    static std::optional<PhotoRecord> readFile(const QString& path);

    // Names the guest and says something: enough for the live wall.
    bool hasGuestTexts() const;
    // Also names its photo and says when it came: enough for the guest CSV and the export.
    bool isComplete() const;

    bool operator==(const PhotoRecord&) const = default;
};

} // namespace glimmora
