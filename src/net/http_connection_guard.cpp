#include "net/http_connection_guard.h"

#include "net/http_request_head.h"
#include "net/request_log.h"

#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

namespace glimmora {

namespace {

const QByteArray headEnd = QByteArrayLiteral("\r\n\r\n");

// What a connection may read ahead of the guard's decision on a head: enough for any head
// (and a small body), so that a body arriving with its head is not in memory before it has
// room in the budget.
constexpr qint64 readAheadBytes = 64 * 1024;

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
        // The answer said so; the socket closes once all of it is out.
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
    if (m_state == State::Upgraded) {
        return;
    }
    if (m_state == State::Refused || m_state == State::Answering) {
        dropInput();
        return;
    }
    if (m_sink && m_paused) {
        // Left in the socket, whose full buffer holds the client back.
        return;
    }
    const qint64 available = m_socket->bytesAvailable();
    if (!m_sink && m_state == State::Body && available <= m_bodyRemaining) {
        // All of it is body: only its length matters, so the bytes are not copied.
        m_bodyRemaining -= available;
        m_bodyReceived += available;
        if (m_bodyReceived > m_bodyLimit) {
            refuse(m_policy.oversizedAnswer(m_path, m_query));
            return;
        }
        bodyBytes({});
        if (m_bodyRemaining == 0 && m_state == State::Body) {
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
    while (pos < bytes.size() && m_state != State::Refused && m_state != State::Upgraded &&
           m_state != State::Answering && !(m_sink && m_paused)) {
        switch (m_state) {
        case State::Head:
            if (!consumeHead(bytes, pos)) {
                return;
            }
            break;
        case State::Body:
            consumeBody(bytes, pos);
            break;
        case State::ChunkSize:
        case State::ChunkData:
        case State::ChunkDataEnd:
        case State::Trailers:
            if (!consumeChunked(bytes, pos) && !(m_sink && m_paused)) {
                return;
            }
            break;
        case State::Upgraded:
        case State::Answering:
        case State::Refused:
            return;
        }
    }
    if (m_sink && m_state != State::Refused) {
        // What was read of the taken request is gone from the socket; nothing else reads it.
        if (m_socket->isTransactionStarted()) {
            m_socket->commitTransaction();
        }
        m_socket->skip(m_state == State::Answering ? m_socket->bytesAvailable() : pos);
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
    m_bodyReceived = 0;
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
        const HttpReply reply(m_socket, head->method, m_path, true);
        if (std::unique_ptr<HttpBodySink> sink =
                m_policy.bodyTaker(*head, target, reply, [this] { sinkHasRoom(); })) {
            if (!takeOver(std::move(sink))) {
                return false;
            }
        }
    }
    return startBody(chunked, contentLength.value_or(0));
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

bool HttpConnectionGuard::startBody(bool chunked, qint64 contentLength) {
    if (!chunked && contentLength == 0) {
        requestComplete();
        return true;
    }
    if (chunked) {
        m_state = State::ChunkSize;
        m_line.clear();
    } else {
        m_state = State::Body;
        m_bodyRemaining = contentLength;
    }
    // A body the HTTP server reads is read only once there is room in memory for all of it; a
    // body taken over holds no more than a small, fixed amount.
    if (m_policy.bodyBudget) {
        const qint64 room = m_sink    ? m_limits.streamedBodyMemoryBytes
                            : chunked ? m_bodyLimit
                                      : contentLength;
        m_budgetHeld = true;
        if (!m_policy.bodyBudget->reserve(this, room, [this] {
                m_waitingForBudget = false;
                resumeBody();
            })) {
            m_waitingForBudget = true;
            pauseBody();
            return true;
        }
    }
    if (!m_sink) {
        // The HTTP server holds the whole request until it is complete; all of it must fit.
        m_socket->setReadBufferSize(0);
    }
    startBodyClock();
    return true;
}

void HttpConnectionGuard::sinkHasRoom() {
    if (m_sink && m_paused && !m_waitingForBudget) {
        resumeBody();
    }
}

void HttpConnectionGuard::startBodyClock() {
    m_bodyClock.start();
    if (m_state == State::Body) {
        startDeadline(m_limits.headTimeoutMs +
                      int(std::min<qint64>(m_bodyRemaining * 1000 / m_limits.minBodyBytesPerSecond,
                                           24 * 3600 * 1000)));
    } else {
        startDeadline(m_limits.headTimeoutMs);
    }
}

void HttpConnectionGuard::pauseBody() {
    m_paused = true;
    m_deadline.stop();
    if (m_sink) {
        // What is left stays in the socket; once its buffer is full, the client's TCP waits.
        return;
    }
    // The socket takes no more from the system while it holds a byte, and the HTTP server keeps
    // what it read of the request until the request is complete: the client's TCP waits.
    m_socket->setReadBufferSize(1);
}

void HttpConnectionGuard::resumeBody() {
    if (!m_paused) {
        return;
    }
    m_paused = false;
    if (m_sink) {
        startBodyClock();
        // What waits in the socket brings no new signal.
        QMetaObject::invokeMethod(this, &HttpConnectionGuard::inspect, Qt::QueuedConnection);
        return;
    }
    m_socket->setReadBufferSize(0);
    startBodyClock();
}

void HttpConnectionGuard::releaseBody() {
    if (m_budgetHeld) {
        m_budgetHeld = false;
        m_waitingForBudget = false;
        m_paused = false;
        m_policy.bodyBudget->release(this);
    }
}

void HttpConnectionGuard::consumeBody(const QByteArray& bytes, qsizetype& pos) {
    const qint64 take = std::min<qint64>(bytes.size() - pos, m_bodyRemaining);
    const QByteArrayView piece = QByteArrayView(bytes).sliced(pos, take);
    pos += take;
    m_bodyRemaining -= take;
    m_bodyReceived += take;
    if (m_bodyReceived > m_bodyLimit) {
        refuse(m_policy.oversizedAnswer(m_path, m_query));
        return;
    }
    bodyBytes(piece);
    if (m_bodyRemaining == 0 && m_state == State::Body) {
        requestComplete();
    }
}

bool HttpConnectionGuard::consumeChunked(const QByteArray& bytes, qsizetype& pos) {
    while (pos < bytes.size()) {
        if (m_state == State::ChunkData) {
            const qint64 take = std::min<qint64>(bytes.size() - pos, m_chunkRemaining);
            const QByteArrayView piece = QByteArrayView(bytes).sliced(pos, take);
            pos += take;
            m_chunkRemaining -= take;
            m_bodyReceived += take;
            if (m_bodyReceived > m_bodyLimit) {
                refuse(m_policy.oversizedAnswer(m_path, m_query));
                return false;
            }
            bodyBytes(piece);
            if (m_state == State::Refused) {
                return false;
            }
            if (m_sink && m_paused) {
                if (m_chunkRemaining == 0) {
                    m_state = State::ChunkDataEnd;
                    m_line.clear();
                }
                return false;
            }
            if (m_chunkRemaining == 0) {
                m_state = State::ChunkDataEnd;
                m_line.clear();
            }
            continue;
        }
        // Size lines, the line end after a chunk, and trailers are read line by line.
        const char c = bytes[pos++];
        if (c != '\n') {
            m_line.append(c);
            if (m_line.size() > 1024) {
                refuse(HttpResponse::text(400, "Bad request"));
                return false;
            }
            continue;
        }
        const QByteArray line = m_line.endsWith('\r') ? m_line.chopped(1) : m_line;
        m_line.clear();
        if (m_state == State::ChunkDataEnd) {
            if (!line.isEmpty()) {
                refuse(HttpResponse::text(400, "Bad request"));
                return false;
            }
            m_state = State::ChunkSize;
        } else if (m_state == State::ChunkSize) {
            bool ok = false;
            const QByteArray sizeText = line.split(';').first().trimmed();
            const qint64 size = sizeText.toLongLong(&ok, 16);
            if (!ok || size < 0 || sizeText.size() > 15) {
                refuse(HttpResponse::text(400, "Bad request"));
                return false;
            }
            if (size == 0) {
                m_state = State::Trailers;
            } else {
                m_chunkRemaining = size;
                m_state = State::ChunkData;
            }
        } else if (m_state == State::Trailers && line.isEmpty()) {
            requestComplete();
            return true;
        }
    }
    return true;
}

void HttpConnectionGuard::bodyBytes(QByteArrayView bytes) {
    if (m_sink && !bytes.isEmpty()) {
        if (const std::optional<HttpResponse> refusal = m_sink->write(bytes)) {
            refuse(*refusal);
            return;
        }
        if (!m_sink->hasRoom()) {
            pauseBody();
            return;
        }
    }
    if (m_paused) {
        // Bytes read before the pause; the clock starts when the body may be read.
        return;
    }
    const qint64 elapsedMs = m_bodyClock.elapsed();
    if (elapsedMs > m_limits.headTimeoutMs &&
        m_bodyReceived * 1000 / elapsedMs < m_limits.minBodyBytesPerSecond) {
        refuse(HttpResponse::text(408, "Request timed out"));
        return;
    }
    if (m_state != State::Body) {
        // A chunked body has no known end: each piece must follow the last in time.
        startDeadline(m_limits.headTimeoutMs);
    }
}

void HttpConnectionGuard::requestComplete() {
    // The server is working on it; the idle time starts when it has answered.
    m_deadline.stop();
    if (m_sink) {
        m_state = State::Answering;
        releaseBody();
        m_sink->finish();
        return;
    }
    m_state = State::Head;
}

void HttpConnectionGuard::refuse(const HttpResponse& response) {
    m_state = State::Refused;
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
