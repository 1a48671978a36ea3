/*
 * Carries one HTTP/1.1 request at a time over a kept-open TCP socket and turns the reply into an
 * HttpAnswer. send() builds the head, startRequest() resets the state of the attempt and picks the
 * old socket or a new one, and writeMore() feeds the body as the socket drains. readAnswer()
 * gathers bytes in m_in until readHead() has settled the framing; complete() or fail() then ends
 * the request with a signal. connectionLost() can instead finish a body that runs until the close,
 * or repeat the request once. m_busy marks a request in flight and must be false before the next
 * send().
 */
#include "http_connection.h"

#include <QNetworkProxy>
#include <QTcpSocket>

#include <algorithm>
#include <optional>

namespace glimmora {

namespace {

// Keeps the socket's own buffer small while a large body goes out.
constexpr qint64 writeAhead = 256 * 1024;
// The writeAhead test runs before each slice, so the buffer passes that mark by less than one
// slice: below 320 KiB in all.
constexpr qsizetype writeSlice = 64 * 1024;

// Incomplete asks the caller to wait for more bytes and decode again; Malformed ends the request.
enum class ChunkState { Incomplete, Done, Malformed };

// Decodes a whole chunked body from the start of `in`; `consumed` is its length on the wire.
ChunkState decodeChunked(const QByteArray& in, QByteArray& out, qsizetype& consumed) {
    // No position is kept between calls: the caller passes all bytes so far, and the output is
    // rebuilt each time.
    out.clear();
    qsizetype pos = 0;
    while (true) {
        const qsizetype lineEnd = in.indexOf("\r\n", pos);
        if (lineEnd < 0) {
            return ChunkState::Incomplete;
        }
        bool ok = false;
        // The size is hexadecimal and ends at a ';' that opens an extension: "1a;x=1" gives 26.
        // The range check also keeps the additions to pos below from overflowing.
        const qint64 size =
            in.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || size > HttpConnection::largestAnswerBytes) {
            return ChunkState::Malformed;
        }
        pos = lineEnd + 2;
        if (size == 0) {
            // Trailers, up to an empty line.
            while (true) {
                const qsizetype end = in.indexOf("\r\n", pos);
                if (end < 0) {
                    return ChunkState::Incomplete;
                }
                if (end == pos) {
                    // For "0\r\n\r\n" the empty line is found at 3, so 5 bytes are consumed.
                    consumed = pos + 2;
                    return ChunkState::Done;
                }
                pos = end + 2;
            }
        }
        // The data and its closing line break must both be there: "5\r\nhello\r\n" needs 3 + 5 + 2
        // = 10 bytes.
        if (in.size() < pos + size + 2) {
            return ChunkState::Incomplete;
        }
        out += in.mid(pos, size);
        if (in.mid(pos + size, 2) != "\r\n") {
            return ChunkState::Malformed;
        }
        pos += size + 2;
    }
}

} // namespace

HttpConnection::HttpConnection(const QString& host, quint16 port, const QByteArray& hostHeader,
                               QObject* parent)
    : QObject(parent), m_host(host), m_port(port), m_hostHeader(hostHeader) {}

void HttpConnection::send(const QByteArray& method, const QByteArray& target,
                          const Headers& headers, const QList<QByteArray>& body) {
    Q_ASSERT(!m_busy);
    qint64 length = 0;
    for (const QByteArray& piece : body) {
        length += piece.size();
    }
    m_requestHead = method + ' ' + target + " HTTP/1.1\r\nHost: " + m_hostHeader + "\r\n";
    for (const auto& [name, value] : headers) {
        m_requestHead += name + ": " + value + "\r\n";
    }
    // A POST without a body still states a length of 0; other methods without a body state none.
    if (length > 0 || method == "POST") {
        m_requestHead += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    m_requestHead += "\r\n";
    m_body = body;
    m_busy = true;
    // Reset here and not in startRequest(), which also runs for the repeat: connectionLost() needs
    // the flag afterwards to word its error.
    m_retried = false;
    startRequest();
}

void HttpConnection::abort() {
    m_busy = false;
    dropSocket();
}

// Begins an attempt from the first byte, for send() and for the repeat alike. m_requestHead and
// m_body stay untouched, since a repeat sends them again.
void HttpConnection::startRequest() {
    m_piece = 0;
    m_offset = 0;
    m_headWritten = false;
    m_in.clear();
    m_answerBytes = 0;
    m_headRead = false;
    m_answer = {};
    m_closeAfter = false;
    if (m_socket != nullptr && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_reused = true;
        // An open socket emits no further connected signal, so the first write has to be started
        // by hand.
        writeMore();
    } else {
        m_reused = false;
        openSocket();
    }
}

void HttpConnection::openSocket() {
    dropSocket();
    auto* socket = new QTcpSocket(this);
    m_socket = socket;
    // Device traffic goes straight to the server, whatever the environment says.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Each handler compares its own socket with m_socket, so that a late signal of a replaced
    // socket cannot touch the current request.
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (socket == m_socket) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            writeMore();
        }
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        if (socket == m_socket) {
            writeMore();
        }
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket == m_socket) {
            readAnswer();
        }
    });
    // One loss can raise both errorOccurred and disconnected. The first call drops the socket, so
    // the loss is handled once.
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError) { connectionLost(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { connectionLost(socket); });
    socket->connectToHost(m_host, m_port);
}

// Clears m_socket and cuts the signals before abort(), which could otherwise re-enter
// connectionLost(). Deletion is deferred because this can run inside one of the socket's own
// signals.
void HttpConnection::dropSocket() {
    if (m_socket != nullptr) {
        QTcpSocket* socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void HttpConnection::writeMore() {
    if (!m_busy || m_socket == nullptr || m_socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    if (!m_headWritten) {
        m_socket->write(m_requestHead);
        m_headWritten = true;
    }
    // Stops when the body is queued or the buffer is full; the next bytesWritten resumes at
    // m_piece and m_offset. A 150 KiB piece goes out as 64, 64 and 22 KiB, and an empty piece is
    // stepped over without a write.
    while (m_piece < m_body.size() && m_socket->bytesToWrite() < writeAhead) {
        const QByteArray& piece = m_body[m_piece];
        const qsizetype take = std::min(writeSlice, piece.size() - m_offset);
        if (take > 0) {
            m_socket->write(piece.constData() + m_offset, take);
        }
        m_offset += take;
        if (m_offset >= piece.size()) {
            ++m_piece;
            m_offset = 0;
        }
    }
}

void HttpConnection::readAnswer() {
    const QByteArray bytes = m_socket->readAll();
    if (!m_busy) {
        // Nothing is owed to an idle connection; start afresh next time.
        dropSocket();
        return;
    }
    m_in += bytes;
    // Counted apart from m_in, from which readHead() removes heads, so the limit covers interim
    // answers, head and body together.
    m_answerBytes += bytes.size();
    if (m_answerBytes > largestAnswerBytes) {
        fail(QStringLiteral("answer larger than %1 bytes").arg(largestAnswerBytes));
        return;
    }
    if (!m_headRead && !readHead()) {
        return;
    }
    // UntilClose has no branch here: its bytes pile up in m_in until connectionLost() completes
    // the answer.
    if (m_framing == Framing::Length) {
        if (m_in.size() >= m_length) {
            complete(m_in.left(m_length));
        }
    } else if (m_framing == Framing::Chunked) {
        QByteArray body;
        qsizetype consumed = 0;
        const ChunkState state = decodeChunked(m_in, body, consumed);
        if (state == ChunkState::Done) {
            complete(body);
        } else if (state == ChunkState::Malformed) {
            fail(QStringLiteral("malformed chunked answer"));
        }
    }
}

// Reads the status line and the headers once they are complete; false while they are not.
bool HttpConnection::readHead() {
    // Each pass takes one head off m_in, so a 100 and the 200 behind it can arrive in one read. On
    // success m_in starts with the body.
    while (true) {
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_in.size() > largestHeadBytes) {
                fail(QStringLiteral("answer head larger than %1 bytes").arg(largestHeadBytes));
            }
            return false;
        }
        // Splitting at '\n' leaves a '\r' on the lines, which the trimming below removes.
        const QList<QByteArray> lines = m_in.left(end).split('\n');
        m_in.remove(0, end + 4);
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool ok = false;
        const int status = statusLine.size() >= 2 ? statusLine[1].toInt(&ok) : 0;
        if (!statusLine.first().startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
            fail(QStringLiteral("malformed status line \"%1\"")
                     .arg(QString::fromLatin1(lines.first().trimmed().left(80))));
            return false;
        }
        if (status < 200) {
            // An interim answer; the real one follows.
            continue;
        }
        m_answer.status = status;
        // HTTP/1.0 closes by default. A Connection header overrides this, and "close" wins over
        // "keep-alive" when both are named.
        m_closeAfter = statusLine.first() == "HTTP/1.0";
        std::optional<qint64> length;
        bool chunked = false;
        for (qsizetype index = 1; index < lines.size(); ++index) {
            const QByteArray& line = lines[index];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-type") {
                m_answer.contentType = value;
            } else if (name == "cache-control") {
                m_answer.cacheControl = value;
            } else if (name == "content-length") {
                bool valid = false;
                length = value.toLongLong(&valid);
                if (!valid || *length < 0) {
                    fail(QStringLiteral("malformed Content-Length"));
                    return false;
                }
            } else if (name == "transfer-encoding") {
                chunked = value.toLower().contains("chunked");
            } else if (name == "connection") {
                const QByteArray lower = value.toLower();
                m_closeAfter = lower.contains("close")        ? true
                               : lower.contains("keep-alive") ? false
                                                              : m_closeAfter;
            }
        }
        // Chunked framing takes precedence over a Content-Length, as HTTP/1.1 demands.
        if (chunked) {
            m_framing = Framing::Chunked;
        } else if (length) {
            // Refuses an oversized body on its announced length, before it is received.
            if (*length > largestAnswerBytes) {
                fail(QStringLiteral("answer larger than %1 bytes").arg(largestAnswerBytes));
                return false;
            }
            m_framing = Framing::Length;
            m_length = *length;
        } else {
            m_framing = Framing::UntilClose;
        }
        m_headRead = true;
        return true;
    }
}

void HttpConnection::connectionLost(QTcpSocket* socket) {
    if (socket != m_socket) {
        return;
    }
    if (!m_busy) {
        dropSocket();
        return;
    }
    if (m_headRead && m_framing == Framing::UntilClose) {
        complete(m_in);
        return;
    }
    // Only a reused socket without a single answer byte earns a repeat. Dropping it makes
    // startRequest() open a new one and clear m_reused, so there is no third attempt.
    if (m_reused && m_answerBytes == 0 && !m_retried) {
        // The server closed the idle connection as the request went out; once more afresh.
        m_retried = true;
        dropSocket();
        startRequest();
        return;
    }
    QString error = socket->error() == QAbstractSocket::RemoteHostClosedError
                        ? QStringLiteral("connection closed by the server before the answer")
                        : socket->errorString();
    if (m_retried) {
        error = QStringLiteral("connection closed by the server before the answer; again: %1")
                    .arg(error);
    }
    fail(error);
}

void HttpConnection::complete(const QByteArray& body) {
    // Copied because a slot of answered() may call send() at once, which resets m_answer and m_in.
    HttpAnswer answer = m_answer;
    answer.body = body;
    // An answer before the whole body went out leaves the connection in an unknown state.
    const bool bodyUnsent = m_piece < m_body.size() || !m_headWritten;
    m_busy = false;
    m_body.clear();
    if (m_closeAfter || bodyUnsent || m_framing == Framing::UntilClose) {
        dropSocket();
    }
    emit answered(answer);
}

// Drops the socket in every case: the rest of a failed answer could otherwise be read as the start
// of the next one.
void HttpConnection::fail(const QString& error) {
    m_busy = false;
    m_body.clear();
    dropSocket();
    emit failed(error);
}

} // namespace glimmora
