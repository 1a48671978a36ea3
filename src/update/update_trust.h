#pragma once

#include <QString>
#include <QUrl>

namespace glimmora {

// Only HTTPS on the trusted download host at port 443, without user information, is ever
// fetched. Raises AppError::plain("Untrusted update location") for any other URL.
void requireTrustedUri(const QUrl& url, const QString& trustedHost);

// The manifest's address on the trusted host.
QUrl updateManifestUrl(const QString& trustedHost);

} // namespace glimmora
