/*
 * Splits a complete multipart/form-data body into its parts, and reads the Content-Type value that
 * supplies the boundary. parseViews finds the opening delimiter and walks from one delimiter to
 * the next; readPart divides the bytes between two of them into header lines and data, and
 * readPartHeaders takes the name from Content-Disposition. parseHeaderValue serves both header
 * kinds, built on small scanners that advance a shared position through the text. The helpers
 * report a mismatch as an empty optional, which their callers turn into an AppError or the kind
 * Malformed. No state is kept between calls.
 */
#include "net/multipart_reader.h"

#include "base/app_error.h"
#include "base/utf8.h"

#include <QByteArrayView>

#include <cstring>

namespace glimmora {

namespace {

// RFC 9110 tchar.
bool isTokenChar(char c) {
    // As unsigned char, bytes from 0x80 up compare as large values even where char is signed. The
    // range check also takes out NUL, which strchr would otherwise find as the end of its string.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || u <= 0x20 || u == 0x7F) {
        return false;
    }
    return std::strchr("\"(),/:;<=>?@[\\]{}", c) == nullptr;
}

bool isOws(char c) {
    return c == ' ' || c == '\t';
}

// Control characters other than tab, which no header value may hold (this also rejects bare CR/LF).
bool isControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
}

void skipOws(QByteArrayView text, qsizetype& pos) {
    while (pos < text.size() && isOws(text[pos])) {
        ++pos;
    }
}

// Without the spaces and tabs around it.
QByteArrayView trimOws(QByteArrayView text) {
    qsizetype start = 0;
    skipOws(text, start);
    qsizetype end = text.size();
    while (end > start && isOws(text[end - 1])) {
        --end;
    }
    return text.sliced(start, end - start);
}

// Moves pos past the longest run of token characters. An empty result leaves pos where it was, so
// a caller can try another form at the same place.
QByteArrayView readToken(QByteArrayView text, qsizetype& pos) {
    const qsizetype start = pos;
    while (pos < text.size() && isTokenChar(text[pos])) {
        ++pos;
    }
    return text.sliced(start, pos - start);
}

// DQUOTE *( qdtext / quoted-pair ) DQUOTE, unescaped; nothing when the text is not one.
std::optional<QByteArray> readQuotedString(QByteArrayView text, qsizetype& pos) {
    if (pos >= text.size() || text[pos] != '"') {
        return std::nullopt;
    }
    QByteArray value;
    for (qsizetype i = pos + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            // pos changes only here, to just past the closing quote, so a failed read leaves the
            // caller's position alone.
            pos = i + 1;
            return value;
        }
        // The byte after a backslash is taken as it stands, so "a\"b" yields a"b and the escaped
        // quote does not end the string. It still passes the control check below: a backslash lets
        // no CR or LF in.
        if (c == '\\') {
            if (++i == text.size()) {
                return std::nullopt;
            }
            c = text[i];
        }
        if (isControl(c)) {
            return std::nullopt;
        }
        value.append(c);
    }
    return std::nullopt;
}

struct HeaderParameter {
    QByteArray name; // lower case
    QByteArray value;
};

struct HeaderValue {
    QByteArray head; // "type/subtype" of a media type, the disposition type otherwise
    QList<HeaderParameter> parameters;

    // The stored names are lower case and the comparison is exact, so the name asked for must be
    // lower case too.
    std::optional<QByteArray> parameter(QByteArrayView name) const {
        for (const HeaderParameter& parameter : parameters) {
            if (parameter.name == name) {
                return parameter.value;
            }
        }
        return std::nullopt;
    }
};

// `head *( OWS ";" OWS token "=" ( token / quoted-string ) ) OWS` with surrounding OWS, where head
// is token "/" token for a media type and a token otherwise. Nothing when the text does not follow
// this grammar or names a parameter twice: a repeated boundary or name would be ambiguous.
std::optional<HeaderValue> parseHeaderValue(QByteArrayView text, bool mediaType) {
    HeaderValue result;
    qsizetype pos = 0;
    skipOws(text, pos);
    const QByteArrayView type = readToken(text, pos);
    if (type.isEmpty()) {
        return std::nullopt;
    }
    result.head = type.toByteArray();
    if (mediaType) {
        if (pos >= text.size() || text[pos] != '/') {
            return std::nullopt;
        }
        ++pos;
        const QByteArrayView subtype = readToken(text, pos);
        if (subtype.isEmpty()) {
            return std::nullopt;
        }
        result.head += '/' + subtype.toByteArray();
    }
    // Each round reads one parameter or ends the parse. Success is possible only at the end of the
    // text, so "form-data; name=a b" fails: after the value a, the b is neither the end nor a
    // semicolon.
    while (true) {
        skipOws(text, pos);
        if (pos == text.size()) {
            return result;
        }
        if (text[pos] != ';') {
            return std::nullopt;
        }
        ++pos;
        skipOws(text, pos);
        // Nothing may stand between the name and "=": in "boundary =x" the token stops at the
        // space and the whole value is refused.
        const QByteArray name = readToken(text, pos).toByteArray().toLower();
        if (name.isEmpty() || pos >= text.size() || text[pos] != '=') {
            return std::nullopt;
        }
        ++pos;
        QByteArray value = readToken(text, pos).toByteArray();
        // An empty token means that the value is quoted or absent. "boundary=" fails here, while
        // boundary="" passes with an empty value, which the callers judge.
        if (value.isEmpty()) {
            std::optional<QByteArray> quoted = readQuotedString(text, pos);
            if (!quoted) {
                return std::nullopt;
            }
            value = std::move(*quoted);
        }
        // Names are already lower case here, so "Name" and "name" count as a repeat.
        if (result.parameter(name)) {
            return std::nullopt;
        }
        result.parameters.append({name, value});
    }
}

// The data before a delimiter stops at start, and the next part begins at end. With boundary X,
// the bytes ab CR LF --X CR LF give start 2 and end 9.
struct Delimiter {
    qsizetype start = 0; // first byte of the delimiter
    qsizetype end = 0;   // first byte after its line
    bool last = false;   // the close delimiter, "--" boundary "--"
};

// A delimiter whose "--" boundary ends just before `pos`, when what follows makes it one.
std::optional<Delimiter> delimiterEndingAt(QByteArrayView body, qsizetype start, qsizetype pos) {
    // The close delimiter needs no line end after it; whatever follows belongs to the epilogue.
    if (body.sliced(pos).startsWith("--")) {
        return Delimiter{start, pos + 2, true};
    }
    skipOws(body, pos);
    if (body.sliced(pos).startsWith("\r\n")) {
        return Delimiter{start, pos + 2, false};
    }
    return std::nullopt;
}

// The first delimiter CRLF "--" boundary at or after `from`. The boundary holds no CR, so every
// byte after a candidate's CR up to its first mismatch holds none either: scanning on from the
// next CR compares each byte a bounded number of times, keeping the search linear.
std::optional<Delimiter> findDelimiter(QByteArrayView body, QByteArrayView pattern,
                                       qsizetype from) {
    const char* data = body.data();
    while (from < body.size()) {
        const void* cr = std::memchr(data + from, '\r', size_t(body.size() - from));
        if (cr == nullptr) {
            return std::nullopt;
        }
        const qsizetype start = static_cast<const char*>(cr) - data;
        if (body.sliced(start).startsWith(pattern)) {
            if (auto delimiter = delimiterEndingAt(body, start, start + pattern.size())) {
                return delimiter;
            }
        }
        // A boundary followed by other bytes is data as well: with boundary X, a line --XY does
        // not end the part.
        from = start + 1;
    }
    return std::nullopt;
}

// Keeps a missing name apart from a broken header: an empty value, no name parameter or name=""
// gives nothing, while text outside the grammar raises.
std::optional<QString> dispositionName(QByteArrayView value) {
    if (value.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<HeaderValue> disposition = parseHeaderValue(value, false);
    if (!disposition) {
        throw AppError::format(
            QStringLiteral("Malformed Content-Disposition header in a multipart part"));
    }
    const std::optional<QByteArray> name = disposition->parameter("name");
    if (!name || name->isEmpty()) {
        return std::nullopt;
    }
    return Utf8::decode(*name);
}

// One part: header lines, a blank line, then the data.
MultipartPartView readPart(QByteArrayView body, qsizetype start, qsizetype end) {
    const QByteArrayView content = body.sliced(start, end - start);
    // A part without headers starts straight with its blank line. Empty content, as between the
    // delimiters of --X CR LF CR LF --X--, does not match: the second CR LF already belongs to the
    // next delimiter, so the part has no blank line and raises below.
    if (content.startsWith("\r\n")) {
        return MultipartPartView{std::nullopt, content.sliced(2)};
    }
    // Only the first 16384 bytes are searched and the closing CR LF CR LF must fit into them,
    // which leaves 16380 for the header lines.
    const qsizetype headerEnd =
        content.first(qMin(content.size(), MultipartReader::maxHeaderBlockSize))
            .indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        throw AppError::format(
            content.size() > MultipartReader::maxHeaderBlockSize
                ? QStringLiteral("Multipart part headers are too large")
                : QStringLiteral("Multipart part has no blank line after its headers"));
    }
    return MultipartPartView{MultipartReader::readPartHeaders(content.first(headerEnd)),
                             content.sliced(headerEnd + 4)};
}

} // namespace

std::optional<QString> MultipartReader::readPartHeaders(QByteArrayView headers) {
    std::optional<QString> name;
    bool seenDisposition = false;
    qsizetype lineStart = 0;
    while (lineStart < headers.size()) {
        qsizetype lineEnd = headers.indexOf("\r\n", lineStart);
        if (lineEnd < 0) {
            lineEnd = headers.size();
        }
        const QByteArrayView line = headers.sliced(lineStart, lineEnd - lineStart);
        // The last line comes without a line end, so this lands two past the size and the loop's
        // test ends it.
        lineStart = lineEnd + 2;

        const qsizetype colon = line.indexOf(':');
        qsizetype nameEnd = 0;
        // The token must reach exactly to the colon. This refuses a space before the colon and a
        // continuation line that starts with a space.
        if (colon <= 0 || readToken(line, nameEnd).size() != colon) {
            throw AppError::format(QStringLiteral("Malformed multipart part header line"));
        }
        const QByteArrayView value = trimOws(line.sliced(colon + 1));
        // Values are checked whatever the header's name, so a control character raises even in a
        // header that is not used.
        for (const char c : value) {
            if (isControl(c)) {
                throw AppError::format(QStringLiteral("Malformed multipart part header line"));
            }
        }
        if (line.first(colon).compare("content-disposition", Qt::CaseInsensitive) == 0) {
            if (seenDisposition) {
                throw AppError::format(
                    QStringLiteral("Multipart part has more than one Content-Disposition header"));
            }
            seenDisposition = true;
            name = dispositionName(value);
        }
    }
    return name;
}

// The boundary keeps its case. One returned as Multipart is not empty and holds no CR or LF, since
// neither a token nor a quoted string admits them, so parse accepts it as an argument.
ContentTypeInfo MultipartReader::parseContentType(const QByteArray& contentType) {
    const std::optional<HeaderValue> value = parseHeaderValue(contentType, true);
    if (!value) {
        return {ContentTypeInfo::Kind::Malformed, {}};
    }
    const std::optional<QByteArray> boundary = value->parameter("boundary");
    if (value->head.toLower() != "multipart/form-data" || !boundary || boundary->isEmpty()) {
        return {ContentTypeInfo::Kind::NotMultipart, {}};
    }
    return {ContentTypeInfo::Kind::Multipart, *boundary};
}

QList<MultipartPart> MultipartReader::parse(const QByteArray& body, const QByteArray& boundary) {
    QList<MultipartPart> parts;
    for (const MultipartPartView& part : parseViews(body, boundary)) {
        parts.append(MultipartPart{part.name, part.data.toByteArray()});
    }
    return parts;
}

QList<MultipartPartView> MultipartReader::parseViews(QByteArrayView body,
                                                     const QByteArray& boundary) {
    if (boundary.isEmpty() || boundary.contains('\r') || boundary.contains('\n')) {
        throw AppError::argument(QStringLiteral("Invalid multipart boundary"));
    }
    // The CR LF before a boundary is part of the delimiter, so the data loses that one line end
    // and no more: from abc CR LF CR LF --X the data keeps abc CR LF.
    const QByteArray pattern = "\r\n--" + boundary;
    const QByteArrayView dashBoundary = QByteArrayView(pattern).sliced(2);

    std::optional<Delimiter> delimiter;
    if (body.startsWith(dashBoundary)) {
        delimiter = delimiterEndingAt(body, 0, dashBoundary.size());
    }
    // Reached when a preamble comes first, or when the first line only begins like the boundary,
    // such as --XY for X.
    if (!delimiter) {
        delimiter = findDelimiter(body, pattern, 0);
    }
    if (!delimiter) {
        throw AppError::format(QStringLiteral("Multipart body has no opening boundary"));
    }

    QList<MultipartPartView> parts;
    // A body that opens with the close delimiter, such as --X--, gives an empty list and no error.
    while (!delimiter->last) {
        // Searching from the end of the previous boundary line keeps its CR LF from doubling as
        // the start of the next delimiter.
        const std::optional<Delimiter> next = findDelimiter(body, pattern, delimiter->end);
        if (!next) {
            throw AppError::format(QStringLiteral("Multipart body has no closing boundary"));
        }
        // Checked before the append: 1000 parts pass, and the 1001st raises.
        if (parts.size() == maxPartCount) {
            throw AppError::format(QStringLiteral("Multipart body has too many parts"));
        }
        parts.append(readPart(body, delimiter->end, next->start));
        delimiter = next;
    }
    return parts;
}

} // namespace glimmora
