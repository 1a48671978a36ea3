#include "update/http_app_update_transport.h"

#include "base/app_error.h"
#include "base/signal_wait.h"
#include "base/thread_hop.h"
#include "base/utf8.h"
#include "net/https_exchange.h"
#include "net/reply_deadlines.h"

#include <QBuffer>
#include <QFile>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <exception>
#include <optional>

namespace glimmora {

namespace {

// Qt holds at most this much of the body before the transport has taken it, whatever the
// sender pushes.
constexpr qint64 readBufferBytes = 256 * 1024;

enum class Ending { Complete, Unavailable, TooLarge, TimedOut, WriteFailed };

struct Fetched {
    Ending ending = Ending::Unavailable;
    QString writeError;
};

// The log's texts for one kind of request.
struct Wording {
    QString unavailable;
    QString tooLarge;
    QString timedOut;
};

const Wording& manifestWording() {
    static const Wording wording{QStringLiteral("Update manifest unavailable"),
                                 QStringLiteral("Update manifest is too large"),
                                 QStringLiteral("Update manifest timed out")};
    return wording;
}

const Wording& installerWording() {
    static const Wording wording{QStringLiteral("Update download unavailable"),
                                 QStringLiteral("Update download is too large"),
                                 QStringLiteral("Update download timed out")};
    return wording;
}

// The answer's declared length, -1 when it cannot be read, nothing when none is declared.
std::optional<qint64> declaredLength(const QNetworkReply& reply) {
    if (!reply.hasRawHeader("Content-Length")) {
        return std::nullopt;
    }
    bool valid = false;
    const qint64 declared = reply.rawHeader("Content-Length").trimmed().toLongLong(&valid);
    return valid && declared >= 0 ? declared : -1;
}

// A declared length that cannot be read is refused: the limits could not be judged.
bool isAcceptableHead(const QNetworkReply& reply, qint64 maxBodyBytes) {
    if (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        return false;
    }
    // Bytes in any other coding would pass the limits unseen, or reach the caller undecoded.
    const QByteArray coding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!coding.isEmpty() && coding != "identity") {
        return false;
    }
    const std::optional<qint64> declared = declaredLength(reply);
    return !declared || (*declared >= 0 && *declared <= maxBodyBytes);
}

// One GET, start to end, on the calling thread; the body goes to `sink`, which is opened for
// writing once the answer's head is accepted. The connection is aborted however it ends.
QCoro::Task<Fetched> fetchInto(QUrl url, HttpFetchLimits limits,
                               QList<QSslCertificate> extraCaCertificates, QIODevice& sink) {
    Fetched fetched;
    std::optional<Ending> stopped;
    bool headAccepted = false;
    qint64 received = 0;

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Asked for explicitly, Qt also stops decompressing on its own: the limits count the bytes
    // as sent.
    request.setRawHeader("Accept-Encoding", "identity");
    if (!extraCaCertificates.isEmpty()) {
        request.setSslConfiguration(HttpsExchange::sslConfigurationTrusting(extraCaCertificates));
    }

    const auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setAutoDeleteReplies(false);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const std::unique_ptr<QNetworkReply> reply(manager->get(request));
    reply->setReadBufferSize(readBufferBytes);

    // Aborted from the event loop, never inside the reply's own signals, which the network layer
    // goes on handling after they return.
    const auto stop = [&](Ending ending) {
        if (!stopped) {
            stopped = ending;
            QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };

    ReplyDeadlines deadlines(reply.get(),
                             {limits.connect, limits.responseHead, limits.bodyIdle, limits.overall},
                             [&](ReplyDeadlines::Limit) { stop(Ending::TimedOut); });

    const auto acceptHead = [&] {
        if (headAccepted) {
            return;
        }
        headAccepted = true;
        if (!isAcceptableHead(*reply, limits.maxBodyBytes)) {
            stop(Ending::Unavailable);
            return;
        }
        if (!sink.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fetched.writeError = sink.errorString();
            stop(Ending::WriteFailed);
        }
    };
    const auto take = [&] {
        acceptHead();
        if (stopped) {
            return;
        }
        const QByteArray piece = reply->readAll();
        if (piece.isEmpty()) {
            return;
        }
        deadlines.bodyProgress();
        received += piece.size();
        if (received > limits.maxBodyBytes) {
            stop(Ending::TooLarge);
            return;
        }
        if (sink.write(piece) != piece.size()) {
            fetched.writeError = sink.errorString();
            stop(Ending::WriteFailed);
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), acceptHead);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);

    if (!reply->isFinished()) {
        // Resumed from the event loop: the reply and its manager are deleted below.
        co_await waitForSignal(reply.get(), &QNetworkReply::finished);
    }
    deadlines.stop();

    if (!stopped && reply->error() == QNetworkReply::NoError) {
        take();
    }
    if (stopped) {
        fetched.ending = *stopped;
    } else if (reply->error() != QNetworkReply::NoError) {
        fetched.ending = Ending::Unavailable;
    } else if (const std::optional<qint64> declared = declaredLength(*reply);
               declared && received != *declared) {
        // The connection ended before the declared body had all come.
        fetched.ending = Ending::Unavailable;
    } else {
        fetched.ending = Ending::Complete;
    }
    // The connection goes with the manager; nothing is kept for the next request.
    reply->abort();
    manager->clearConnectionCache();
    co_return fetched;
}

AppError failureOf(const Fetched& fetched, const Wording& wording) {
    switch (fetched.ending) {
    case Ending::TooLarge:
        return AppError::plain(wording.tooLarge);
    case Ending::TimedOut:
        return AppError::plain(wording.timedOut);
    case Ending::WriteFailed:
        return AppError::fileSystem(fetched.writeError);
    case Ending::Complete:
    case Ending::Unavailable:
        break;
    }
    return AppError::plain(wording.unavailable);
}

QCoro::Task<QString> manifestHere(QUrl url, HttpFetchLimits limits,
                                  QList<QSslCertificate> extraCaCertificates) {
    QBuffer body;
    QCoro::Task<Fetched> fetch =
        fetchInto(std::move(url), limits, std::move(extraCaCertificates), body);
    const Fetched fetched = co_await std::move(fetch);
    if (fetched.ending != Ending::Complete) {
        throw failureOf(fetched, manifestWording());
    }
    co_return Utf8::decode(body.data());
}

QCoro::Task<QString> installerHere(QUrl url, QString filePath, HttpFetchLimits limits,
                                   QList<QSslCertificate> extraCaCertificates) {
    QFile file(filePath);
    std::exception_ptr failure;
    try {
        QCoro::Task<Fetched> fetch =
            fetchInto(std::move(url), limits, std::move(extraCaCertificates), file);
        const Fetched fetched = co_await std::move(fetch);
        if (fetched.ending != Ending::Complete) {
            throw failureOf(fetched, installerWording());
        }
        if (!file.flush()) {
            throw AppError::fileSystem(file.errorString());
        }
        file.close();
        if (file.error() != QFileDevice::NoError) {
            throw AppError::fileSystem(file.errorString());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing half-written is left where the installer is looked for.
        file.close();
        QFile::remove(filePath);
        std::rethrow_exception(failure);
    }
    co_return filePath;
}

} // namespace

HttpAppUpdateTransport::HttpAppUpdateTransport(AppUpdateTransportLimits limits,
                                               QList<QSslCertificate> extraCaCertificates)
    : m_limits(limits), m_extraCaCertificates(std::move(extraCaCertificates)),
      m_thread(QStringLiteral("Update transport")) {}

HttpAppUpdateTransport::~HttpAppUpdateTransport() = default;

QCoro::Task<QString> HttpAppUpdateTransport::fetchManifest(QUrl url) {
    auto work = [url = std::move(url), limits = m_limits.manifest,
                 extra = m_extraCaCertificates]() mutable {
        return manifestHere(std::move(url), limits, std::move(extra));
    };
    QCoro::Task<QString> onItsThread = runOnThreadOf(m_thread.context(), std::move(work));
    co_return co_await std::move(onItsThread);
}

QCoro::Task<QString> HttpAppUpdateTransport::downloadInstaller(QUrl url, QString filePath) {
    auto work = [url = std::move(url), filePath = std::move(filePath), limits = m_limits.installer,
                 extra = m_extraCaCertificates]() mutable {
        return installerHere(std::move(url), std::move(filePath), limits, std::move(extra));
    };
    QCoro::Task<QString> onItsThread = runOnThreadOf(m_thread.context(), std::move(work));
    co_return co_await std::move(onItsThread);
}

} // namespace glimmora
