#pragma once

#include "base/request_thread.h"
#include "update/app_update_transport.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace glimmora {

// The limits of one GET: how long each stage may take and how many body bytes are accepted.
struct HttpFetchLimits {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds responseHead;
    // The longest pause between two pieces of the body, or before the first.
    std::chrono::milliseconds bodyIdle;
    // The whole request, from the start; none when empty.
    std::optional<std::chrono::milliseconds> overall;
    qint64 maxBodyBytes;
};

// The update host's limits; tests shorten them.
struct AppUpdateTransportLimits {
    // A host that trickles a byte just inside the idle limit must not hold a check or the
    // download for days.
    HttpFetchLimits manifest{std::chrono::seconds(5), std::chrono::seconds(10),
                             std::chrono::seconds(10), std::chrono::seconds(60), 32768};
    HttpFetchLimits installer{std::chrono::seconds(8), std::chrono::seconds(20),
                              std::chrono::seconds(30), std::chrono::minutes(30), 524288000};
};

// Fetches the manifest and the installer over HTTPS. Each request gets its own network manager,
// destroyed with its connections when the request ends; redirects are never followed, nothing
// is cached and the body is taken as sent (identity encoding only). Requests run on a thread of
// the transport's own, so reading and writing the installer never blocks the caller's thread;
// callers are resumed on their thread.
class HttpAppUpdateTransport : public AppUpdateTransport {
public:
    // `extraCaCertificates`: trusted in addition to the system's (tests only); verification is
    // never switched off.
    explicit HttpAppUpdateTransport(AppUpdateTransportLimits limits = {},
                                    QList<QSslCertificate> extraCaCertificates = {});
    // Ends the requests' thread; no request may be running.
    ~HttpAppUpdateTransport() override;
    HttpAppUpdateTransport(const HttpAppUpdateTransport&) = delete;
    HttpAppUpdateTransport& operator=(const HttpAppUpdateTransport&) = delete;

    QCoro::Task<QString> fetchManifest(QUrl url) override;
    QCoro::Task<QString> downloadInstaller(QUrl url, QString filePath) override;

private:
    AppUpdateTransportLimits m_limits;
    QList<QSslCertificate> m_extraCaCertificates;
    RequestThread m_thread;
};

} // namespace glimmora
