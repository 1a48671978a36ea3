#pragma once

#include "update/semantic_version.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace glimmora {

// What the update host says about the newest release.
struct AppUpdateManifest {
    SemanticVersion version;
    QUrl downloadUrl;
    // 64 lower-case hexadecimal characters.
    QString sha256;
    // Never empty when present.
    std::optional<QString> releaseNotes;

    static constexpr int maxReleaseNotesLength = 2000;

    // Reads the manifest document; raises AppError::format("Invalid update manifest") for a
    // document that breaks a rule, "Invalid version" for a bad version, or the JSON reader's or
    // URL's own error.
    static AppUpdateManifest parse(const QByteArray& jsonUtf8);
    static AppUpdateManifest parse(const QString& jsonText);
};

} // namespace glimmora
