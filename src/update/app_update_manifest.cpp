/*
 * Turns the update host's JSON text into a checked manifest, or throws. Text is first encoded as
 * UTF-8, and the byte overload does the reading. Version, download address and digest are
 * required; the mandatory flag and the release notes may be missing or null. Each check throws on
 * failure, so a caller never gets a half-filled manifest.
 */
#include "update/app_update_manifest.h"

#include "base/app_error.h"
#include "base/json_values.h"

namespace glimmora {

namespace {

[[noreturn]] void invalidManifest() {
    throw AppError::format(QStringLiteral("Invalid update manifest"));
}

// A missing member and one of another type, null included, end in the same error. An empty string
// passes, so each caller has to judge the content itself.
QString requiredString(const Json& document, std::string_view key) {
    const Json* value = jsonMember(document, key);
    if (!value || !value->is_string()) {
        invalidManifest();
    }
    return QString::fromStdString(value->get<std::string>());
}

bool isLowerHex(const QString& text) {
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

} // namespace

AppUpdateManifest AppUpdateManifest::parse(const QString& jsonText) {
    return parse(jsonText.toUtf8());
}

AppUpdateManifest AppUpdateManifest::parse(const QByteArray& jsonUtf8) {
    const Json document = parseJson(jsonUtf8);
    if (!document.is_object()) {
        invalidManifest();
    }
    AppUpdateManifest manifest;
    manifest.version = SemanticVersion::parse(requiredString(document, "version"));

    const QString url = requiredString(document, "downloadUrl");
    // Strict mode refuses a malformed address where QUrl's default would try to repair it. Only
    // syntax is judged here; the service compares the address with the trusted host.
    manifest.downloadUrl = QUrl(url, QUrl::StrictMode);
    if (!manifest.downloadUrl.isValid()) {
        throw AppError::format(manifest.downloadUrl.errorString());
    }

    manifest.sha256 = requiredString(document, "sha256").trimmed().toLower();
    // The length test also covers empty text, for which isLowerHex() is true.
    if (manifest.sha256.size() != 64 || !isLowerHex(manifest.sha256)) {
        invalidManifest();
    }

    // Carries no behaviour, but a value of another type means the document is not ours.
    if (const Json* mandatory = jsonMember(document, "mandatory");
        mandatory && !mandatory->is_null() && !mandatory->is_boolean()) {
        invalidManifest();
    }

    if (const Json* notes = jsonMember(document, "releaseNotes"); notes && !notes->is_null()) {
        if (!notes->is_string()) {
            invalidManifest();
        }
        const QString trimmed = QString::fromStdString(notes->get<std::string>()).trimmed();
        // Counted after trimming, in UTF-16 units: 2000 pass, 2001 do not. Notes of nothing but
        // spaces leave the field unset.
        if (trimmed.size() > maxReleaseNotesLength) {
            invalidManifest();
        }
        if (!trimmed.isEmpty()) {
            manifest.releaseNotes = trimmed;
        }
    }
    return manifest;
}

} // namespace glimmora
