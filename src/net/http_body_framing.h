#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace glimmora {

// How one request body is delimited on the wire: a length given ahead (Content-Length) or chunks
// (the chunked transfer coding, trailers included). Fed the bytes that follow the request head,
// it tells which of them are body, when the body ends and when the framing is broken. Counts the
// body bytes once, for whoever reads them. Pure; knows no socket.
class HttpBodyFraming {
public:
    // A size or trailer line longer than this is refused; real ones are a few bytes.
    static constexpr qsizetype maxLineBytes = 1024;
    // All trailer lines together.
    static constexpr qsizetype maxTrailerBytes = 16 * 1024;

    static HttpBodyFraming sized(qint64 length);
    static HttpBodyFraming chunked();

    struct Piece {
        // How many of the given bytes were read: framing and data together.
        qsizetype consumed = 0;
        // The body bytes among them, a view into the given bytes; empty when none.
        QByteArrayView data;
    };

    // Reads from the start of `bytes` up to the end of the next run of body data, the end of the
    // body or the end of `bytes`, whichever comes first; call again with what is left. Reads
    // nothing once the body has ended or its framing is broken.
    Piece next(QByteArrayView bytes);

    // Body bytes known to come next without framing between them (the rest of a sized body);
    // they may be counted with skip() without being looked at.
    qint64 plainBytesAhead() const;
    // Counts `bytes` body bytes, at most plainBytesAhead().
    void skip(qint64 bytes);

    bool done() const { return m_state == State::Done; }
    bool malformed() const { return m_state == State::Malformed; }
    // Body bytes so far.
    qint64 received() const { return m_received; }

private:
    enum class State { Sized, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Done, Malformed };

    explicit HttpBodyFraming(State state, qint64 remaining);
    // A size line, the line end after a chunk's data, or a trailer line has ended.
    void lineEnded();

    State m_state;
    // Of the sized body, or of the chunk being read.
    qint64 m_remaining;
    qint64 m_received = 0;
    QByteArray m_line;
    qsizetype m_trailerBytes = 0;
};

} // namespace glimmora
