/*
 * Reads a multipart body that arrives in pieces and reports each part through callbacks:
 * partBegins with the name, partData zero or more times, then partEnds. The pieces go to feed in
 * order, and finish must follow the last one, since it is what notices a body that broke off.
 * Between calls m_state tells which section the next byte belongs to, and m_held keeps the bytes
 * that cannot be judged yet. process consumes what is decided and returns how much that was; the
 * rest is read again in front of the next piece.
 */
#include "net/multipart_stream_reader.h"

#include "base/app_error.h"
#include "net/multipart_reader.h"

#include <cstring>

namespace glimmora {

MultipartStreamReader::MultipartStreamReader(const QByteArray& boundary, Events events)
    : m_pattern("\r\n--" + boundary), m_events(std::move(events)) {
    if (boundary.isEmpty() || boundary.contains('\r') || boundary.contains('\n')) {
        throw AppError::argument(QStringLiteral("Invalid multipart boundary"));
    }
    // The opening boundary may stand at the very start, without the line end before it.
    m_held = QByteArrayLiteral("\r\n");
}

void MultipartStreamReader::feed(QByteArrayView piece) {
    if (piece.isEmpty()) {
        return;
    }
    // With nothing held, the piece is read in place and only its undecided tail is copied.
    if (m_held.isEmpty()) {
        const qsizetype used = process(piece);
        m_held = piece.sliced(used).toByteArray();
    } else {
        m_held.append(piece);
        // The callbacks get views into m_held here, and the removal below changes those bytes, so
        // a view is good only during its callback.
        const qsizetype used = process(m_held);
        m_held.remove(0, used);
    }
}

void MultipartStreamReader::finish() {
    if (m_state == State::Epilogue) {
        return;
    }
    throw AppError::format(m_state == State::Preamble
                               ? QStringLiteral("Multipart body has no opening boundary")
                               : QStringLiteral("Multipart body has no closing boundary"));
}

// Nothing means that the bytes at start are certainly no delimiter. A result with complete false
// means that they may still become one and have to be kept until more arrive.
std::optional<MultipartStreamReader::Delimiter>
MultipartStreamReader::delimiterAt(QByteArrayView bytes, qsizetype start) const {
    const QByteArrayView rest = bytes.sliced(start);
    if (rest.size() < m_pattern.size()) {
        if (QByteArrayView(m_pattern).startsWith(rest)) {
            return Delimiter{start, bytes.size(), false, false};
        }
        return std::nullopt;
    }
    if (!rest.startsWith(m_pattern)) {
        return std::nullopt;
    }
    qsizetype pos = start + m_pattern.size();
    if (pos == bytes.size()) {
        return Delimiter{start, pos, false, false};
    }
    if (bytes[pos] == '-') {
        if (pos + 1 == bytes.size()) {
            return Delimiter{start, pos + 1, false, false};
        }
        if (bytes[pos + 1] == '-') {
            return Delimiter{start, pos + 2, true, true};
        }
        return std::nullopt;
    }
    const qsizetype paddingStart = pos;
    while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t')) {
        ++pos;
    }
    // An undecided boundary line is held in memory, so its padding has a limit.
    if (pos - paddingStart > maxBoundaryPadding) {
        throw AppError::format(QStringLiteral("Multipart boundary line is too long"));
    }
    // This test must come first: it takes the cases where bytes[pos] or bytes[pos + 1] would lie
    // past the end, which the next test reads.
    if (pos == bytes.size() || (bytes[pos] == '\r' && pos + 1 == bytes.size())) {
        return Delimiter{start, bytes.size(), false, false};
    }
    if (bytes[pos] == '\r' && bytes[pos + 1] == '\n') {
        return Delimiter{start, pos + 2, false, true};
    }
    return std::nullopt;
}

// The first delimiter at or after `from`, or the first place where one may begin once more bytes
// come. Every delimiter begins with CR, and the boundary holds none: each byte is looked at a
// bounded number of times.
std::optional<MultipartStreamReader::Delimiter>
MultipartStreamReader::findDelimiter(QByteArrayView bytes, qsizetype from) const {
    const char* data = bytes.data();
    while (from < bytes.size()) {
        const void* cr = std::memchr(data + from, '\r', size_t(bytes.size() - from));
        if (cr == nullptr) {
            return std::nullopt;
        }
        const qsizetype start = static_cast<const char*>(cr) - data;
        if (std::optional<Delimiter> delimiter = delimiterAt(bytes, start)) {
            return delimiter;
        }
        from = start + 1;
    }
    return std::nullopt;
}

// The limit is checked as a part ends: 1000 parts complete, and the 1001st raises in place of its
// partEnds.
void MultipartStreamReader::endPart() {
    if (m_completeParts == MultipartReader::maxPartCount) {
        throw AppError::format(QStringLiteral("Multipart body has too many parts"));
    }
    ++m_completeParts;
    m_events.partEnds();
}

qsizetype MultipartStreamReader::process(QByteArrayView bytes) {
    qsizetype pos = 0;
    while (true) {
        switch (m_state) {
        case State::Epilogue:
            return bytes.size();
        case State::Preamble:
        case State::Data: {
            const std::optional<Delimiter> delimiter = findDelimiter(bytes, pos);
            // With boundary X, a piece ending in abc CR reports abc and holds the CR. If LF d
            // follows, no delimiter fits, and CR LF d goes out as data.
            const qsizetype dataEnd = delimiter ? delimiter->start : bytes.size();
            if (m_state == State::Data && dataEnd > pos) {
                m_events.partData(bytes.sliced(pos, dataEnd - pos));
            }
            if (!delimiter || !delimiter->complete) {
                return dataEnd;
            }
            if (m_state == State::Data) {
                endPart();
            }
            pos = delimiter->end;
            m_state = delimiter->last ? State::Epilogue : State::Headers;
            break;
        }
        case State::Headers: {
            // The part's content runs to the next delimiter; its headers must end inside it.
            const std::optional<Delimiter> delimiter = findDelimiter(bytes, pos);
            const QByteArrayView content =
                bytes.sliced(pos, (delimiter ? delimiter->start : bytes.size()) - pos);
            // A CR LF at the end of the bytes may still start a delimiter. The content is then
            // empty, and the reader waits for more before it takes the CR LF for a blank line.
            if (content.startsWith("\r\n")) {
                m_events.partBegins(std::nullopt);
                pos += 2;
                m_state = State::Data;
                break;
            }
            const qsizetype headerEnd =
                content.first(qMin(content.size(), MultipartReader::maxHeaderBlockSize))
                    .indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                m_events.partBegins(MultipartReader::readPartHeaders(content.first(headerEnd)));
                pos += headerEnd + 4;
                m_state = State::Data;
                break;
            }
            if (content.size() > MultipartReader::maxHeaderBlockSize) {
                throw AppError::format(QStringLiteral("Multipart part headers are too large"));
            }
            // An incomplete delimiter may still turn out to be header bytes; only a complete one
            // proves that the blank line is missing.
            if (delimiter && delimiter->complete) {
                throw AppError::format(
                    QStringLiteral("Multipart part has no blank line after its headers"));
            }
            // pos is still at the first header byte, so the header block is held whole until its
            // blank line comes; the size check above bounds it.
            return pos;
        }
        }
    }
}

} // namespace glimmora
