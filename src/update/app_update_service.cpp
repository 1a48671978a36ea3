/*
 * Asks the update host for a newer release and brings its installer to disk, handing out the path
 * only when the file's SHA-256 equals the manifest's. The transport does the network work, while
 * folder creation, hashing and deletion are handed to runOnDisk and runInBackground; each step is
 * awaited before the next begins. Both the check and the download compare the download address
 * with the trusted host, because the manifest comes back through the caller in between.
 */
#include "update/app_update_service.h"

#include "base/app_error.h"
#include "base/background.h"
#include "update/update_trust.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace glimmora {

AppUpdateService::AppUpdateService(SemanticVersion currentVersion, QString trustedHost,
                                   std::shared_ptr<AppUpdateTransport> transport)
    : m_currentVersion(currentVersion), m_trustedHost(std::move(trustedHost)),
      m_transport(std::move(transport)), m_temporaryRoot(QDir::tempPath()) {}

QString AppUpdateService::installerFileName(const SemanticVersion& version) {
#ifdef Q_OS_WIN
    return QStringLiteral("GLIMMORA-Setup-%1.exe").arg(version.text());
#else
    return QStringLiteral("GLIMMORA-Setup-%1.deb").arg(version.text());
#endif
}

QUrl AppUpdateService::manifestUrl() const {
    return updateManifestUrl(m_trustedHost);
}

QCoro::Task<std::optional<AppUpdateManifest>> AppUpdateService::check() {
    const QUrl url = manifestUrl();
    requireTrustedUri(url, m_trustedHost);
    const QString text = co_await m_transport->fetchManifest(url);
    const AppUpdateManifest manifest = AppUpdateManifest::parse(text);
    // Done before the versions are compared, so the address is checked even when the release turns
    // out not to be newer.
    requireTrustedUri(manifest.downloadUrl, m_trustedHost);
    // An equal or older release counts as nothing to offer: with 1.4.0 running, neither 1.4.0 nor
    // 1.3.9 is returned.
    if (manifest.version.compareTo(m_currentVersion) <= 0) {
        co_return std::nullopt;
    }
    co_return manifest;
}

QCoro::Task<QString> AppUpdateService::downloadAndVerify(AppUpdateManifest manifest) {
    requireTrustedUri(manifest.downloadUrl, m_trustedHost);
    // The lambda takes its own copy, so it does not read a member that setTemporaryRoot() may
    // change meanwhile.
    const QString root = m_temporaryRoot;
    auto makeFolder = [root] {
        // Private to the user (0700 where permissions exist); left behind on purpose: the
        // installer may still be running from it when the application has closed.
        QTemporaryDir folder(QDir(root).filePath(QStringLiteral("GLIMMORA-Update-XXXXXX")));
        if (!folder.isValid()) {
            throw AppError::fileSystem(
                QStringLiteral("Cannot create the update folder: %1").arg(folder.errorString()));
        }
        // Otherwise the folder would be deleted as this lambda returns, before the download has a
        // place to go.
        folder.setAutoRemove(false);
        return folder.path();
    };
    QCoro::Task<QString> made = runOnDisk(std::move(makeFolder));
    const QString folder = co_await std::move(made);
    const QString file = QDir(folder).filePath(installerFileName(manifest.version));

    QCoro::Task<QString> download = m_transport->downloadInstaller(manifest.downloadUrl, file);
    const QString downloaded = co_await std::move(download);
    auto digestOf = [downloaded] { return sha256OfFile(downloaded); };
    QCoro::Task<QString> hashing = runInBackground(std::move(digestOf));
    const QString digest = co_await std::move(hashing);
    // A plain, case-sensitive comparison. It works because parse() lower-cases the manifest's
    // digest and sha256OfFile() gives lower-case hexadecimal.
    if (digest != manifest.sha256) {
        // The path never reaches the caller when this throws, so the file has to be removed here.
        // Its folder stays.
        auto discard = [downloaded] { QFile::remove(downloaded); };
        QCoro::Task<> removing = runOnDisk(std::move(discard));
        co_await std::move(removing);
        throw UpdateVerificationException();
    }
    co_return downloaded;
}

QString sha256OfFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError::fileSystem(
            QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads to the end of the file in pieces, so a large installer is never held in memory whole.
    // A read error throws instead of giving the digest of a partial file.
    if (!hash.addData(&file)) {
        throw AppError::fileSystem(
            QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace glimmora
