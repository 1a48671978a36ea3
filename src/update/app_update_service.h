#pragma once

#include "update/app_update_manifest.h"
#include "update/app_update_transport.h"
#include "update/semantic_version.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

namespace glimmora {

// A downloaded installer whose digest is not the manifest's.
class UpdateVerificationException : public std::exception {
public:
    const char* what() const noexcept override { return "Update verification failed"; }
};

// Checks the trusted host for a newer release and fetches its installer, verified.
class AppUpdateService {
public:
    AppUpdateService(SemanticVersion currentVersion, QString trustedHost,
                     std::shared_ptr<AppUpdateTransport> transport);

    // The name of the installer file for a version: "GLIMMORA-Setup-1.4.0.exe" on Windows, the
    // Debian package elsewhere.
    static QString installerFileName(const SemanticVersion& version);

    QUrl manifestUrl() const;

    // A manifest newer than the running version, or nothing. Errors pass to the caller.
    QCoro::Task<std::optional<AppUpdateManifest>> check();
    // The installer, downloaded into a new "GLIMMORA-Update-" folder of the temporary folder and
    // verified against the manifest's digest; an installer that does not match is deleted and
    // UpdateVerificationException raised. Errors pass to the caller.
    QCoro::Task<QString> downloadAndVerify(AppUpdateManifest manifest);

    // The folder that holds the update folders; the system's temporary folder unless a test
    // says otherwise.
    void setTemporaryRoot(const QString& folder) { m_temporaryRoot = folder; }

private:
    SemanticVersion m_currentVersion;
    QString m_trustedHost;
    std::shared_ptr<AppUpdateTransport> m_transport;
    QString m_temporaryRoot;
};

// The SHA-256 of a file's bytes, read as a stream, in lower-case hexadecimal. Blocking: run it
// off the UI thread.
QString sha256OfFile(const QString& path);

} // namespace glimmora
