#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace glimmora {

// Reads a multipart/form-data body piece by piece as it arrives, with the grammar and limits of
// MultipartReader: the same body gives the same parts however it is cut. Memory is bounded by a
// part's header block and one boundary line, never by the size of a part.
class MultipartStreamReader {
public:
    // What the body holds, in order. A part's data may come in any number of pieces (none for an
    // empty part); each view is valid only during the call.
    struct Events {
        std::function<void(const std::optional<QString>& name)> partBegins;
        std::function<void(QByteArrayView data)> partData;
        std::function<void()> partEnds;
    };

    // The longest run of spaces and tabs read after a boundary before its line end.
    static constexpr qsizetype maxBoundaryPadding = 1024;

    // Raises AppError::argument on an empty boundary or one with CR/LF.
    MultipartStreamReader(const QByteArray& boundary, Events events);

    // The next piece of the body. Raises AppError::format on a malformed body, as MultipartReader
    // does; the reader is of no further use then.
    void feed(QByteArrayView piece);
    // The body has ended: raises AppError::format unless its closing boundary was read.
    void finish();
    // The closing boundary has been read; what follows is ignored.
    bool closed() const { return m_state == State::Epilogue; }

private:
    enum class State { Preamble, Headers, Data, Epilogue };
    struct Delimiter {
        qsizetype start = 0;
        qsizetype end = 0;
        bool last = false;
        bool complete = true; // false: the bytes so far may still turn out to be one
    };

    // Reads what it can decide of `bytes`; returns how many bytes it used. The rest waits for
    // the next piece.
    qsizetype process(QByteArrayView bytes);
    std::optional<Delimiter> findDelimiter(QByteArrayView bytes, qsizetype from) const;
    std::optional<Delimiter> delimiterAt(QByteArrayView bytes, qsizetype start) const;
    void endPart();

    QByteArray m_pattern; // CRLF "--" boundary
    Events m_events;
    State m_state = State::Preamble;
    QByteArray m_held;
    int m_completeParts = 0;
};

} // namespace glimmora
