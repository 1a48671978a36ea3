#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

namespace glimmora {

// Fetches the update manifest and the installer from the update host. Failures are raised as
// AppError; their texts explain the failure for the log and are never shown to the operator.
class AppUpdateTransport {
public:
    virtual ~AppUpdateTransport() = default;

    // The manifest's text, decoded as strict UTF-8.
    virtual QCoro::Task<QString> fetchManifest(QUrl url) = 0;
    // Writes the installer to filePath, completely, and gives filePath back. On any failure the
    // file is gone before the error reaches the caller.
    virtual QCoro::Task<QString> downloadInstaller(QUrl url, QString filePath) = 0;
};

} // namespace glimmora
