/*
 * Builds the platform's manifest URL and checks URLs against the one permitted host, throwing
 * unless each condition holds.
 */
#include "update/update_trust.h"

#include "base/app_error.h"

#include <QtGlobal>

namespace glimmora {

void requireTrustedUri(const QUrl& url, const QString& trustedHost) {
    const bool trusted = url.isValid() && url.scheme().toLower() == QLatin1String("https") &&
                         !trustedHost.isEmpty() && url.host().toLower() == trustedHost.toLower() &&
                         url.userInfo().isEmpty() && url.port(443) == 443;
    if (!trusted) {
        throw AppError::plain(QStringLiteral("Untrusted update location"));
    }
}

QUrl updateManifestUrl(const QString& trustedHost) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(trustedHost);
#ifdef Q_OS_WIN
    url.setPath(QStringLiteral("/glimmora/latest.json"));
#else
    // The Linux build installs a Debian package, not the Windows installer: its own manifest.
    url.setPath(QStringLiteral("/glimmora/debian/latest.json"));
#endif
    return url;
}

} // namespace glimmora
