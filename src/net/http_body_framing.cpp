/*
 * Splits the bytes after a request head into framing and body data with a state machine that keeps
 * its place between calls, so input may be cut at any byte. A sized body goes from Sized to Done;
 * a chunked one cycles through ChunkSize, ChunkData and ChunkDataEnd until a zero size leads to
 * Trailers and then Done. Both next() and skip() advance the same counters, so a body byte must go
 * through just one of them.
 */
#include "net/http_body_framing.h"

#include <QList>

#include <algorithm>

namespace glimmora {

HttpBodyFraming::HttpBodyFraming(State state, qint64 remaining)
    : m_state(state), m_remaining(remaining) {}

HttpBodyFraming HttpBodyFraming::sized(qint64 length) {
    return length > 0 ? HttpBodyFraming(State::Sized, length) : HttpBodyFraming(State::Done, 0);
}

HttpBodyFraming HttpBodyFraming::chunked() {
    return HttpBodyFraming(State::ChunkSize, 0);
}

qint64 HttpBodyFraming::plainBytesAhead() const {
    // Zero for a chunked body even in the middle of a chunk, so skip() never moves one.
    return m_state == State::Sized ? m_remaining : 0;
}

void HttpBodyFraming::skip(qint64 bytes) {
    bytes = std::clamp<qint64>(bytes, 0, plainBytesAhead());
    m_remaining -= bytes;
    m_received += bytes;
    if (m_state == State::Sized && m_remaining == 0) {
        m_state = State::Done;
    }
}

HttpBodyFraming::Piece HttpBodyFraming::next(QByteArrayView bytes) {
    Piece piece;
    while (piece.consumed < bytes.size()) {
        switch (m_state) {
        case State::Done:
        case State::Malformed:
            return piece;
        case State::Sized:
        case State::ChunkData: {
            // m_remaining is above zero in both states, so each pass takes at least one byte.
            const qint64 take = std::min<qint64>(bytes.size() - piece.consumed, m_remaining);
            piece.data = bytes.sliced(piece.consumed, take);
            piece.consumed += take;
            m_remaining -= take;
            m_received += take;
            if (m_remaining == 0) {
                if (m_state == State::Sized) {
                    m_state = State::Done;
                } else {
                    m_state = State::ChunkDataEnd;
                    m_line.clear();
                }
            }
            return piece;
        }
        case State::ChunkSize:
        case State::ChunkDataEnd:
        case State::Trailers: {
            // Lines are read byte by byte; they are short.
            const char c = bytes[piece.consumed++];
            // Counts line ends too, and across lines: the limit on one line would not bound their
            // number.
            if (m_state == State::Trailers && ++m_trailerBytes > maxTrailerBytes) {
                m_state = State::Malformed;
                return piece;
            }
            if (c != '\n') {
                m_line.append(c);
                if (m_line.size() > maxLineBytes) {
                    m_state = State::Malformed;
                    return piece;
                }
                continue;
            }
            lineEnded();
            // Bytes after the body stay unconsumed; they may begin the next request.
            if (m_state == State::Done) {
                return piece;
            }
            break;
        }
        }
    }
    return piece;
}

void HttpBodyFraming::lineEnded() {
    // A bare line feed ends a line as well.
    const QByteArray line = m_line.endsWith('\r') ? m_line.chopped(1) : m_line;
    m_line.clear();
    switch (m_state) {
    case State::ChunkDataEnd:
        m_state = line.isEmpty() ? State::ChunkSize : State::Malformed;
        return;
    case State::ChunkSize: {
        // Chunk extensions after ";" are allowed and ignored.
        const QByteArray sizeText = line.split(';').first().trimmed();
        bool ok = false;
        const qint64 size = sizeText.toLongLong(&ok, 16);
        // Fifteen hex digits reach at most 2^60 - 1, which fits qint64; empty text fails the
        // conversion.
        if (!ok || size < 0 || sizeText.size() > 15) {
            m_state = State::Malformed;
        } else if (size == 0) {
            m_state = State::Trailers;
        } else {
            m_remaining = size;
            m_state = State::ChunkData;
        }
        return;
    }
    case State::Trailers:
        // Trailer lines with content are dropped; after "0" a blank line ends the body.
        if (line.isEmpty()) {
            m_state = State::Done;
        }
        return;
    case State::Sized:
    case State::ChunkData:
    case State::Done:
    case State::Malformed:
        return;
    }
}

} // namespace glimmora
