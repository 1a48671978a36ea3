#include "net/https_exchange.h"

#include "base/signal_wait.h"
#include "base/thread_hop.h"
#include "net/byte_segments_device.h"
#include "net/reply_deadlines.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QThread>

#include <memory>
#include <optional>

namespace glimmora {

namespace {

using Exchange = HttpsExchange::Result;
using Outcome = Exchange::Outcome;

// Far above any generated picture; a service that sends more is not answering us.
constexpr qint64 maxAnswerBytes = 64 * 1024 * 1024;

// Answers whose status line arrived: Qt reports error statuses as errors of these groups.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
}

// Read once: reading the system's store takes a good part of a second on a slow PC.
const QList<QSslCertificate>& systemCaCertificates() {
    static const QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
    return certificates;
}

// One request, start to end, on the calling thread, which must be free to answer the network
// layer at once (see HttpsExchange::post).
QCoro::Task<Exchange> send(QNetworkRequest request, QList<QByteArray> body,
                           HttpsTimeouts timeouts) {
    Exchange exchange;
    std::optional<Outcome> expired;
    bool tooLarge = false;

    // Declared before the manager so that it outlives every reply reading from it.
    const auto device = std::make_unique<ByteSegmentsDevice>(std::move(body));
    request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
    const auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setAutoDeleteReplies(false);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const std::unique_ptr<QNetworkReply> reply(manager->post(request, device.get()));

    ReplyDeadlines deadlines(
        reply.get(), {timeouts.connect, timeouts.responseHead, timeouts.responseBody, std::nullopt},
        [&](ReplyDeadlines::Limit limit) {
            expired = limit == ReplyDeadlines::Limit::Connect ? Outcome::Network : Outcome::Timeout;
            reply->abort();
        });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        exchange.body += reply->readAll();
        if (exchange.body.size() > maxAnswerBytes && !tooLarge) {
            tooLarge = true;
            reply->abort();
        }
    });
    if (!reply->isFinished()) {
        // Resumed from the event loop, not inside the reply's own finished signal: the reply and
        // its manager are deleted below, and the network layer goes on using the reply after
        // that signal returns.
        co_await waitForSignal(reply.get(), &QNetworkReply::finished);
    }
    deadlines.stop();
    if (reply->isOpen()) {
        exchange.body += reply->readAll();
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (expired) {
        exchange.outcome = *expired;
    } else if (tooLarge) {
        exchange.outcome = Outcome::Failed;
    } else if (status.isValid() && (error == QNetworkReply::NoError || isHttpStatusError(error))) {
        exchange.outcome = Outcome::Answered;
        exchange.status = status.toInt();
    } else if (error == QNetworkReply::ProtocolUnknownError) {
        exchange.outcome = Outcome::Failed;
    } else {
        exchange.outcome = Outcome::Network;
    }
    // The connection goes with the manager; nothing is kept for the next request.
    reply->abort();
    co_return exchange;
}

// Runs `send` on the thread it is started on and gives its end, however it ends.
QCoro::Task<Exchange> exchangeHere(QNetworkRequest request, QList<QByteArray> body,
                                   HttpsTimeouts timeouts,
                                   QList<QSslCertificate> extraCaCertificates) {
    Exchange exchange;
    try {
        if (!extraCaCertificates.isEmpty()) {
            // On the requests' thread: the first one reads the system's store.
            request.setSslConfiguration(
                HttpsExchange::sslConfigurationTrusting(extraCaCertificates));
        }
        exchange = co_await send(std::move(request), std::move(body), timeouts);
    } catch (...) {
        exchange = {};
    }
    co_return exchange;
}

} // namespace

HttpsExchange::HttpsExchange(HttpsTimeouts timeouts, QList<QSslCertificate> extraCaCertificates,
                             const QString& threadName)
    : m_timeouts(timeouts), m_extraCaCertificates(std::move(extraCaCertificates)),
      m_thread(threadName) {}

HttpsExchange::~HttpsExchange() = default;

QNetworkRequest HttpsExchange::makeRequest(const QUrl& baseUrl, const QString& path) {
    QUrl url = baseUrl;
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

QCoro::Task<HttpsExchange::Result> HttpsExchange::post(QNetworkRequest request,
                                                       QList<QByteArray> body) const {
    // The requests' own thread answers the network layer at once: Qt's HTTP thread asks for
    // the upload 16 KiB at a time and waits for the report of the TLS handshake, and a busy
    // server thread answering those stretched both by tens of milliseconds.
    auto exchange = [request = std::move(request), body = std::move(body), timeouts = m_timeouts,
                     extra = m_extraCaCertificates]() mutable {
        return exchangeHere(std::move(request), std::move(body), timeouts, std::move(extra));
    };
    QCoro::Task<Exchange> onItsThread = runOnThreadOf(m_thread.context(), std::move(exchange));
    co_return co_await std::move(onItsThread);
}

QSslConfiguration
HttpsExchange::sslConfigurationTrusting(const QList<QSslCertificate>& extraCaCertificates) {
    // Adding to the default configuration would stop the system's CAs from being loaded when
    // needed, leaving only the extra ones trusted: the list is set whole instead.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(systemCaCertificates() + extraCaCertificates);
    return ssl;
}

} // namespace glimmora
