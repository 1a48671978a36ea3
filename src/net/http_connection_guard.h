#pragma once

#include "net/http_body_framing.h"
#include "net/http_body_sink.h"
#include "net/http_limits.h"
#include "net/http_reply.h"
#include "net/http_request_head.h"
#include "net/http_response.h"
#include "net/upload_body_budget.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QHostAddress;
class QTcpSocket;

namespace glimmora {

// What the guard needs to know of the server behind it.
struct HttpGuardPolicy {
    // The largest body accepted for a request to this path.
    std::function<qint64(const QString& path)> bodyLimit;
    // The answer to a request whose body is larger than its limit.
    std::function<HttpResponse(const QString& path, const QUrlQuery& query)> oversizedAnswer;
    // The answer to a request refused on its head alone, before any of its body is read, or
    // nothing to let it go on.
    std::function<std::optional<HttpResponse>(const QByteArray& method, const QUrl& target)>
        headRefusal;
    // The answer to a WebSocket upgrade the server will not take, or nothing to let it through.
    // Refused here, the request never reaches the HTTP server, which would log a warning for it.
    std::function<std::optional<HttpResponse>(const QUrl& target)> upgradeRefusal;
    // Whether one more device socket from this address fits; nothing means always.
    std::function<bool(const QHostAddress& peer)> deviceSocketRoom;
    // A sink that takes this request's body as it arrives, in place of the HTTP server, or
    // nothing to leave the request to the server. It answers through `reply`, calls `roomMade`
    // when it takes bytes again after saying it had no room, and owns the connection from then
    // on: the connection closes after the answer.
    std::function<std::unique_ptr<HttpBodySink>(const HttpRequestHead& head, const QUrl& target,
                                                const HttpReply& reply,
                                                std::function<void()> roomMade)>
        bodyTaker;
    // Who sends a body taken by the sink (a device), so that one sender's uploads in flight can
    // be capped; empty for a body that is not counted. Nothing means none is.
    std::function<QString(const HttpRequestHead& head, const QUrl& target)> uploader;
    // Whether one more upload from this sender fits; nothing means always.
    std::function<bool(const QString& uploader)> uploaderRoom;
    // Room in memory for the bodies of all connections together; nothing means no bound.
    std::shared_ptr<UploadBodyBudget> bodyBudget;
};

// Watches the bytes of one HTTP connection before the HTTP server reads them: refuses heads that
// are too large or malformed, requests the server refuses on their head, bodies over their limit
// (before they are buffered), holds bodies back while memory for them is short, and closes
// connections that idle, stall or trickle. After a refusal it drops what still arrives for a
// grace time, then closes. Lives as a child of its socket.
class HttpConnectionGuard : public QObject {
    Q_OBJECT

public:
    HttpConnectionGuard(QTcpSocket* socket, const HttpLimits& limits, HttpGuardPolicy policy);
    ~HttpConnectionGuard() override;

    // The connection has become a device socket.
    bool isUpgraded() const { return m_state == State::Upgraded; }
    // The sender of the upload in flight on this connection; empty when there is none.
    const QString& uploader() const { return m_uploader; }

private:
    enum class State {
        Head,
        Body,
        Upgraded,
        // A taken body is complete; its answer is on its way, then the connection closes.
        Answering,
        Refused
    };

    // The server has answered the request in flight; the idle time starts.
    void requestAnswered();
    void inspect();
    bool consumeHead(const QByteArray& bytes, qsizetype& pos);
    bool parseHead();
    // Takes the request's body away from the HTTP server for the sink.
    bool takeOver(std::unique_ptr<HttpBodySink> sink);
    // The head is read: the body, if any, follows.
    bool startBody(HttpBodyFraming framing);
    void consumeBody(QByteArrayView bytes, qsizetype& pos);
    void requestComplete();
    // The body's clocks, looked at regularly: a body that stalls, trickles or waits too long for
    // room ends.
    void checkBody();
    void bodyProgress();
    void restartBodyClocks();
    // Room in the budget for what the sink holds and `incoming` bytes more; false when the body
    // waits for it.
    bool reserveForSink(qint64 incoming);
    // Gives back what the sink no longer holds.
    void shrinkReservation();
    void waitForBudget();
    void budgetGranted();
    void sinkHasRoom();
    // Gives the body's room back.
    void releaseBody();
    void refuse(const HttpResponse& response);
    void closeQuietly();
    void dropInput();
    void startDeadline(int ms);

    QTcpSocket* m_socket;
    HttpLimits m_limits;
    HttpGuardPolicy m_policy;
    State m_state = State::Head;
    QByteArray m_head;
    QString m_path;
    QUrlQuery m_query;
    qint64 m_bodyLimit = 0;
    std::optional<HttpBodyFraming> m_framing;
    // Room this connection holds in the budget, or is waiting for.
    bool m_budgetHeld = false;
    bool m_waitingForBudget = false;
    // The sink has no room; the client waits for the disk, not the other way round.
    bool m_sinkFull = false;
    // Since the body (or its last resumption) began, with the bytes it had then.
    QElapsedTimer m_rateClock;
    qint64 m_rateBase = 0;
    QElapsedTimer m_sinceProgress;
    QElapsedTimer m_waitClock;
    QTimer m_deadline;
    QTimer m_bodyCheck;
    std::unique_ptr<HttpBodySink> m_sink;
    QString m_uploader;
    QByteArray m_readBuffer;
    // Where the request being read began in the bytes of this read; -1 when it began in an
    // earlier read.
    qsizetype m_requestStart = -1;
};

} // namespace glimmora
