#include "net/http_connection_guard.h"

#include "net/http_request_head.h"
#include "net/request_log.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

namespace glimmora {

namespace {

const QByteArray headEnd = QByteArrayLiteral("\r\n\r\n");

// What a connection may read ahead of the guard's decision on a head: enough for any head
// (and a small body), so that a body arriving with its head is not in memory before it has
// room in the budget. A taken body's room grows and shrinks in steps of this size.
constexpr qint64 readAheadBytes = 64 * 1024;

qint64 roundUpToStep(qint64 bytes) {
    return (bytes + readAheadBytes - 1) / readAheadBytes * readAheadBytes;
}

} // namespace

HttpConnectionGuard::HttpConnectionGuard(QTcpSocket* socket, const HttpLimits& limits,
                                         HttpGuardPolicy policy)
    : QObject(socket), m_socket(socket), m_limits(limits), m_policy(std::move(policy)) {
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_state == State::Refused) {
            m_socket->disconnectFromHost();
        } else if (m_state == State::Head && m_head.isEmpty()) {
            closeQuietly();
        } else {
            refuse(HttpResponse::text(408, "Request timed out"));
        }
    });
    // Often enough that a body is ended soon after its time is up, whatever the limits.
    m_bodyCheck.setInterval(
        std::clamp(std::min({m_limits.bodyStallTimeoutMs, m_limits.bodyRoomWaitTimeoutMs,
                             m_limits.headTimeoutMs}) /
                       4,
                   10, 1000));
    connect(&m_bodyCheck, &QTimer::timeout, this, &HttpConnectionGuard::checkBody);
    socket->setReadBufferSize(readAheadBytes);
    // Connected before the HTTP server connects its own reader, so this runs first.
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnectionGuard::inspect);
    // An answer going out ends the wait for it; the idle time starts.
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnectionGuard::requestAnswered);
    startDeadline(m_limits.idleTimeoutMs);
}

HttpConnectionGuard::~HttpConnectionGuard() {
    releaseBody();
}

void HttpConnectionGuard::requestAnswered() {
    if (m_state == State::Answering) {
        // The answer said so; the socket closes once all of it is out. Bytes the client sent
        // after the body are dropped first: closing on unread bytes would reset the connection.
        m_uploader.clear();
        m_socket->setReadBufferSize(readAheadBytes);
        dropInput();
        m_socket->disconnectFromHost();
        return;
    }
    if (m_state == State::Head) {
        // The answer is going out: the request's body is no longer held, and the HTTP server
        // has let go of the bytes it read.
        if (m_budgetHeld) {
            releaseBody();
            // The HTTP server keeps the last request, body and all, until its reader runs again
            // for the next one; on a kept-alive connection that can be never. Running it now,
            // with nothing to read, lets the body go.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_state == State::Head && m_head.isEmpty() &&
                        m_socket->bytesAvailable() == 0) {
                        emit m_socket->readyRead();
                    }
                },
                Qt::QueuedConnection);
        }
        m_socket->setReadBufferSize(readAheadBytes);
    }
    if (m_state == State::Head && m_head.isEmpty() && !m_deadline.isActive()) {
        startDeadline(m_limits.idleTimeoutMs);
    }
}

void HttpConnectionGuard::startDeadline(int ms) {
    m_deadline.start(std::max(ms, 1));
}

void HttpConnectionGuard::inspect() {
    if (m_state == State::Upgraded || m_state == State::Answering) {
        // An answering connection reads nothing more: see requestComplete.
        return;
    }
    if (m_state == State::Refused) {
        dropInput();
        return;
    }
    if (m_sink && (m_sinkFull || m_waitingForBudget)) {
        // Left in the socket, whose full buffer holds the client back.
        return;
    }
    const qint64 available = m_socket->bytesAvailable();
    if (!m_sink && m_state == State::Body && available <= m_framing->plainBytesAhead()) {
        // All of it is body: only its length matters, so the bytes are not copied.
        m_framing->skip(available);
        if (m_framing->received() > m_bodyLimit) {
            refuse(m_policy.oversizedAnswer(m_path, m_query));
            return;
        }
        if (available > 0) {
            bodyProgress();
        }
        if (m_framing->done()) {
            requestComplete();
        }
        return;
    }
    // One buffer for the connection's life: fresh memory costs a page fault per page on first use.
    m_readBuffer.resize(available);
    m_readBuffer.resize(std::max<qint64>(0, m_socket->peek(m_readBuffer.data(), available)));
    const QByteArray& bytes = m_readBuffer;
    qsizetype pos = 0;
    m_requestStart = -1;
    while (pos < bytes.size() && (m_state == State::Head || m_state == State::Body) &&
           !(m_sink && (m_sinkFull || m_waitingForBudget))) {
        if (m_state == State::Head) {
            if (!consumeHead(bytes, pos)) {
                return;
            }
        } else {
            if (m_sink && !reserveForSink(bytes.size() - pos)) {
                break;
            }
            const qsizetype before = pos;
            consumeBody(bytes, pos);
            if (pos == before && m_state == State::Body) {
                break;
            }
        }
    }
    if (m_sink && m_state == State::Body) {
        // What was read of the taken request is gone from the socket; nothing else reads it.
        if (m_socket->isTransactionStarted()) {
            m_socket->commitTransaction();
        }
        m_socket->skip(pos);
    }
}

bool HttpConnectionGuard::consumeHead(const QByteArray& bytes, qsizetype& pos) {
    if (m_head.isEmpty()) {
        // A new request begins: its head must arrive in time.
        startDeadline(m_limits.headTimeoutMs);
        m_requestStart = pos;
        // Blank lines between requests are tolerated.
        while (pos < bytes.size() && (bytes[pos] == '\r' || bytes[pos] == '\n')) {
            ++pos;
        }
        if (pos == bytes.size()) {
            return true;
        }
    }
    const qsizetype searchFrom = std::max<qsizetype>(0, m_head.size() - 3);
    const qsizetype take =
        std::min<qsizetype>(bytes.size() - pos, m_limits.maxHeadBytes + 1 - m_head.size());
    m_head.append(bytes.constData() + pos, take);
    const qsizetype end = m_head.indexOf(headEnd, searchFrom);
    if (end < 0) {
        pos += take;
        if (m_head.size() > m_limits.maxHeadBytes) {
            refuse(HttpResponse::text(431, "Request header fields too large"));
            return false;
        }
        return true;
    }
    // Only the bytes up to the end of the head belong to it.
    const qsizetype headBytes = end + headEnd.size();
    pos += take - (m_head.size() - headBytes);
    m_head.truncate(headBytes);
    return parseHead();
}

bool HttpConnectionGuard::parseHead() {
    const std::optional<HttpRequestHead> head =
        HttpRequestHead::parse(m_head.left(m_head.size() - headEnd.size()));
    if (!head) {
        refuse(HttpResponse::text(400, "Bad request"));
        return false;
    }
    const std::optional<qint64> contentLength = head->contentLength;
    const bool chunked = head->chunked;

    const QUrl target(QString::fromLatin1(head->target));
    m_path = target.path();
    m_query = QUrlQuery(target);
    m_bodyLimit = m_policy.bodyLimit ? m_policy.bodyLimit(m_path) : m_limits.maxSmallBodyBytes;
    m_head.clear();
    // A request sent before the last was answered; the last one's room goes back first.
    releaseBody();

    if (head->upgrade && head->method == "GET" && !chunked && contentLength.value_or(0) == 0) {
        if (m_policy.upgradeRefusal) {
            if (const std::optional<HttpResponse> refusal = m_policy.upgradeRefusal(target)) {
                refuse(*refusal);
                return false;
            }
        }
        if (m_policy.deviceSocketRoom && !m_policy.deviceSocketRoom(m_socket->peerAddress())) {
            refuse(HttpResponse::text(503, "Server busy"));
            return false;
        }
        // From here on the connection speaks WebSocket; the socket has its own frame limits.
        m_deadline.stop();
        m_socket->setReadBufferSize(0);
        m_state = State::Upgraded;
        return false;
    }
    if (m_policy.headRefusal) {
        if (const std::optional<HttpResponse> refusal =
                m_policy.headRefusal(head->method, target)) {
            refuse(*refusal);
            return false;
        }
    }
    if (contentLength.value_or(0) > m_bodyLimit) {
        refuse(m_policy.oversizedAnswer(m_path, m_query));
        return false;
    }
    if (m_policy.bodyTaker) {
        const QString uploader = m_policy.uploader ? m_policy.uploader(*head, target) : QString();
        if (!uploader.isEmpty() && m_policy.uploaderRoom && !m_policy.uploaderRoom(uploader)) {
            refuse(HttpResponse::text(429, "Too many uploads from this device at once"));
            return false;
        }
        const HttpReply reply(m_socket, head->method, m_path, true);
        // The sink may outlive this guard: the connection can end while its last piece is
        // written.
        if (std::unique_ptr<HttpBodySink> sink =
                m_policy.bodyTaker(*head, target, reply, [guard = QPointer(this)] {
                    if (guard) {
                        guard->sinkHasRoom();
                    }
                })) {
            if (!takeOver(std::move(sink))) {
                return false;
            }
            m_uploader = uploader;
        }
    }
    if (!m_sink) {
        // The HTTP server reads the rest of the path's bodies whole; they are small.
        m_bodyLimit = std::min(m_bodyLimit, m_limits.maxSmallBodyBytes);
        if (contentLength.value_or(0) > m_bodyLimit) {
            refuse(m_policy.oversizedAnswer(m_path, m_query));
            return false;
        }
    }
    return startBody(chunked ? HttpBodyFraming::chunked()
                             : HttpBodyFraming::sized(contentLength.value_or(0)));
}

bool HttpConnectionGuard::takeOver(std::unique_ptr<HttpBodySink> sink) {
    if (m_requestStart > 0) {
        // Sent behind another request in the same read, which the HTTP server would then never
        // see: clients do not pipeline uploads, so the connection just ends. (A head that began
        // in an earlier read is fine: what the server saw of it never completes.)
        closeQuietly();
        return false;
    }
    m_sink = std::move(sink);
    // From here on only the guard reads this connection: the HTTP server, which would keep every
    // byte of the request until it is complete, never sees it.
    disconnect(m_socket, &QIODevice::readyRead, nullptr, nullptr);
    connect(m_socket, &QIODevice::readyRead, this, &HttpConnectionGuard::inspect);
    m_socket->setReadBufferSize(readAheadBytes);
    return true;
}

bool HttpConnectionGuard::startBody(HttpBodyFraming framing) {
    m_framing = std::move(framing);
    if (m_framing->done()) {
        requestComplete();
        return true;
    }
    m_state = State::Body;
    m_deadline.stop();
    restartBodyClocks();
    m_bodyCheck.start();
    if (m_sink) {
        // Room is reserved as bytes arrive.
        return true;
    }
    // A body the HTTP server reads is read only once there is room in memory for all of it.
    if (m_policy.bodyBudget) {
        m_budgetHeld = true;
        const qint64 room =
            m_framing->plainBytesAhead() > 0 ? m_framing->plainBytesAhead() : m_bodyLimit;
        if (!m_policy.bodyBudget->reserve(this, room, [this] { budgetGranted(); })) {
            waitForBudget();
            return true;
        }
    }
    // The HTTP server holds the whole request until it is complete; all of it must fit.
    m_socket->setReadBufferSize(0);
    return true;
}

void HttpConnectionGuard::consumeBody(QByteArrayView bytes, qsizetype& pos) {
    while (pos < bytes.size()) {
        const HttpBodyFraming::Piece piece = m_framing->next(bytes.sliced(pos));
        pos += piece.consumed;
        if (m_framing->received() > m_bodyLimit) {
            refuse(m_policy.oversizedAnswer(m_path, m_query));
            return;
        }
        if (m_framing->malformed()) {
            refuse(HttpResponse::text(400, "Bad request"));
            return;
        }
        if (!piece.data.isEmpty()) {
            bodyProgress();
            if (m_sink) {
                if (const std::optional<HttpResponse> refusal = m_sink->write(piece.data)) {
                    refuse(*refusal);
                    return;
                }
            }
        }
        if (m_framing->done()) {
            requestComplete();
            return;
        }
        if (m_sink && !m_sink->hasRoom()) {
            // What is left stays in the socket; once its buffer is full, the client's TCP waits.
            m_sinkFull = true;
            return;
        }
        if (piece.consumed == 0) {
            return;
        }
    }
}

bool HttpConnectionGuard::reserveForSink(qint64 incoming) {
    if (!m_policy.bodyBudget) {
        return true;
    }
    const qint64 wanted = std::min(roundUpToStep(m_sink->heldBytes() + incoming),
                                   std::max(m_limits.streamedBodyMemoryBytes, readAheadBytes));
    if (m_budgetHeld && m_policy.bodyBudget->reservedBy(this) >= wanted) {
        return true;
    }
    m_budgetHeld = true;
    if (m_policy.bodyBudget->reserve(this, wanted, [this] { budgetGranted(); })) {
        return true;
    }
    waitForBudget();
    return false;
}

void HttpConnectionGuard::shrinkReservation() {
    if (m_sink && m_budgetHeld && !m_waitingForBudget) {
        const qint64 wanted = roundUpToStep(m_sink->heldBytes() +
                                            std::min(m_socket->bytesAvailable(), readAheadBytes));
        if (wanted < m_policy.bodyBudget->reservedBy(this)) {
            m_policy.bodyBudget->reserve(this, wanted, {});
        }
    }
}

void HttpConnectionGuard::waitForBudget() {
    m_waitingForBudget = true;
    m_waitClock.start();
    if (!m_sink) {
        // The socket takes no more from the system while it holds a byte, and the HTTP server
        // keeps what it read of the request until the request is complete: the client's TCP
        // waits.
        m_socket->setReadBufferSize(1);
    }
}

void HttpConnectionGuard::budgetGranted() {
    m_waitingForBudget = false;
    // The wait was the server's, not the client's.
    restartBodyClocks();
    if (!m_sink) {
        m_socket->setReadBufferSize(0);
    }
    // What waits in the socket brings no new signal.
    QMetaObject::invokeMethod(this, &HttpConnectionGuard::inspect, Qt::QueuedConnection);
}

void HttpConnectionGuard::sinkHasRoom() {
    if (!m_sink || m_state != State::Body) {
        return;
    }
    shrinkReservation();
    if (m_sinkFull && m_sink->hasRoom()) {
        m_sinkFull = false;
        restartBodyClocks();
        QMetaObject::invokeMethod(this, &HttpConnectionGuard::inspect, Qt::QueuedConnection);
    }
}

void HttpConnectionGuard::restartBodyClocks() {
    m_rateClock.start();
    m_rateBase = m_framing ? m_framing->received() : 0;
    m_sinceProgress.start();
}

void HttpConnectionGuard::bodyProgress() {
    m_sinceProgress.start();
}

void HttpConnectionGuard::checkBody() {
    if (m_state != State::Body) {
        m_bodyCheck.stop();
        return;
    }
    if (m_waitingForBudget) {
        if (m_waitClock.elapsed() > m_limits.bodyRoomWaitTimeoutMs) {
            refuse(HttpResponse::text(503, "Server busy"));
        }
        return;
    }
    if (m_sinkFull) {
        // Waiting for the disk.
        return;
    }
    if (m_sinceProgress.elapsed() > m_limits.bodyStallTimeoutMs) {
        refuse(HttpResponse::text(408, "Request timed out"));
        return;
    }
    const qint64 elapsedMs = m_rateClock.elapsed();
    if (elapsedMs > m_limits.headTimeoutMs &&
        (m_framing->received() - m_rateBase) * 1000 / elapsedMs < m_limits.minBodyBytesPerSecond) {
        refuse(HttpResponse::text(408, "Request timed out"));
    }
}

void HttpConnectionGuard::requestComplete() {
    m_bodyCheck.stop();
    // The server is working on it; the idle time starts when it has answered.
    m_deadline.stop();
    if (m_sink) {
        m_state = State::Answering;
        releaseBody();
        // Nothing more is read from the connection, so that a client that closed its sending
        // side after the body is not taken for gone: one byte of the request stays in the
        // socket, which then reads no further, and the answer still goes out.
        if (m_socket->isTransactionStarted()) {
            m_socket->commitTransaction();
        }
        m_socket->setReadBufferSize(1);
        m_socket->skip(std::max<qint64>(0, m_socket->bytesAvailable() - 1));
        m_sink.release()->finish();
        return;
    }
    m_state = State::Head;
}

void HttpConnectionGuard::releaseBody() {
    if (m_budgetHeld) {
        m_budgetHeld = false;
        m_waitingForBudget = false;
        m_policy.bodyBudget->release(this);
    }
}

void HttpConnectionGuard::refuse(const HttpResponse& response) {
    m_state = State::Refused;
    m_bodyCheck.stop();
    m_sinkFull = false;
    m_uploader.clear();
    releaseBody();
    // Nothing of a refused body is kept.
    m_sink.reset();
    m_socket->setReadBufferSize(readAheadBytes);
    dropInput();
    m_socket->write(response.serialize(true));
    qDebug().noquote() << "Refused connection:" << response.status
                       << RequestLog::printablePath(m_path);
    // Closing now would answer the bytes still on their way with a reset, which can destroy the
    // answer before the client reads it.
    startDeadline(m_limits.refusalGraceMs);
}

void HttpConnectionGuard::closeQuietly() {
    m_state = State::Refused;
    m_bodyCheck.stop();
    m_uploader.clear();
    releaseBody();
    m_sink.reset();
    m_deadline.stop();
    dropInput();
    m_socket->disconnectFromHost();
}

void HttpConnectionGuard::dropInput() {
    // The HTTP server reads each request inside a transaction of the socket, which keeps every
    // byte read until the request is complete; a refused request never completes, so what is
    // dropped here would otherwise stay in memory until the connection closes.
    if (m_socket->isTransactionStarted()) {
        m_socket->commitTransaction();
    }
    // Nothing more of this connection reaches the server.
    m_socket->skip(m_socket->bytesAvailable());
}

} // namespace glimmora
