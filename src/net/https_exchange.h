#pragma once

#include "base/request_thread.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace glimmora {

// Three separate limits on every request; the AI gateway uses 120 seconds for each.
struct HttpsTimeouts {
    std::chrono::milliseconds connect{120000};
    std::chrono::milliseconds responseHead{120000};
    std::chrono::milliseconds responseBody{120000};
};

// Sends requests to a remote HTTPS service (the AI gateway, the update host). Keeps no state
// between requests: each gets its own network manager, which is destroyed, connections and all,
// when the request ends; redirects are never followed and nothing is cached. The requests run
// on a thread of the exchange's own; callers are resumed on their thread.
class HttpsExchange {
public:
    // What one request ended with, before its answer is interpreted.
    struct Result {
        enum class Outcome { Answered, Network, Timeout, Failed };
        Outcome outcome = Outcome::Failed;
        int status = 0;
        QByteArray body;
    };

    // `extraCaCertificates`: certificates trusted in addition to the system's, for a private or
    // development service. Verification is never switched off. `threadName` names the
    // requests' thread.
    HttpsExchange(HttpsTimeouts timeouts, QList<QSslCertificate> extraCaCertificates,
                  const QString& threadName);
    // Ends the requests' thread; no request may be running.
    ~HttpsExchange();
    HttpsExchange(const HttpsExchange&) = delete;
    HttpsExchange& operator=(const HttpsExchange&) = delete;

    // A request for `path` on the base URL's host, without query or fragment.
    static QNetworkRequest makeRequest(const QUrl& baseUrl, const QString& path);
    // Posts the body, whose parts are sent one after another, on the requests' thread.
    QCoro::Task<Result> post(QNetworkRequest request, QList<QByteArray> body) const;

    // The system's CAs and the extra ones, all trusted.
    static QSslConfiguration
    sslConfigurationTrusting(const QList<QSslCertificate>& extraCaCertificates);

private:
    HttpsTimeouts m_timeouts;
    QList<QSslCertificate> m_extraCaCertificates;
    RequestThread m_thread;
};

} // namespace glimmora
