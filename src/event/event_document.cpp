/*
 * Checks an event document before it is turned into an event, and limits font names to a fixed
 * list. The two treat bad input differently: a failed document check throws, while a font that is
 * not listed quietly becomes "Default".
 */
#include "event/event_document.h"

#include "base/app_error.h"
#include "base/date_time.h"

namespace glimmora {

const QStringList& designFontFamilies() {
    static const QStringList fonts = {
        QStringLiteral("Default"),          QStringLiteral("Segoe UI"),
        QStringLiteral("Roboto Black"),     QStringLiteral("Silkscreen"),
        QStringLiteral("Permanent Marker"), QStringLiteral("Rampart One"),
        QStringLiteral("Caveat"),           QStringLiteral("Playfair Display"),
        QStringLiteral("Pirata One"),       QStringLiteral("Audiowide"),
        QStringLiteral("Poppins"),
    };
    return fonts;
}

// The comparison is case-sensitive and only outer spaces are forgiven: " Poppins " gives
// "Poppins", while "poppins" gives "Default".
QString normalizeDesignFontFamily(const QString& value) {
    const QString trimmed = value.trimmed();
    return designFontFamilies().contains(trimmed) ? trimmed : QStringLiteral("Default");
}

QString normalizeDesignFontFamily(const Json* value) {
    return normalizeDesignFontFamily(jsonText(value));
}

void validateEventJson(const Json& document) {
    if (!document.is_object()) {
        throw AppError::plain(QStringLiteral("Invalid event JSON format."));
    }
    // Trims before testing, so a member holding only spaces counts as empty.
    const auto required = [&](const char* key) {
        const QString text = jsonText(jsonMember(document, key)).trimmed();
        if (text.isEmpty()) {
            throw AppError::format(QStringLiteral("Missing or empty \"%1\".").arg(key));
        }
        return text;
    };
    // All seven texts are required before a date is parsed, so a document with a bad eventDate and
    // no updatedAt is reported for updatedAt.
    required("eventId");
    required("eventName");
    required("eventFolderPath");
    const QString eventDate = required("eventDate");
    const QString createdAt = required("createdAt");
    const QString updatedAt = required("updatedAt");
    const QString status = required("status");

    const auto checkDate = [](const QString& text, const char* key) {
        if (!DateTime::parseIso(text)) {
            throw AppError::format(QStringLiteral("Invalid \"%1\".").arg(key));
        }
    };
    checkDate(eventDate, "eventDate");
    checkDate(createdAt, "createdAt");
    checkDate(updatedAt, "updatedAt");

    if (status != u"running" && status != u"paused" && status != u"closed") {
        throw AppError::format(QStringLiteral("Invalid event status \"%1\".").arg(status));
    }
    // A missing or null design passes, and EventModel::fromJson then uses a default one; a text or
    // a list is refused.
    if (const Json* design = jsonMember(document, "design");
        design != nullptr && !design->is_null() && !design->is_object()) {
        throw AppError::format(QStringLiteral("Invalid \"design\" section."));
    }
}

} // namespace glimmora
