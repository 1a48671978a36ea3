#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace glimmora {

// One part of a multipart/form-data body.
struct MultipartPart {
    std::optional<QString> name; // the `name` parameter of Content-Disposition; nothing when absent
    QByteArray data;             // the part's bytes, whole

    bool operator==(const MultipartPart&) const = default;
};

// The same, as a view into the body it was read from: valid while that body lives, so a large
// photo is never copied out of its body.
struct MultipartPartView {
    std::optional<QString> name;
    QByteArrayView data;
};

// What a Content-Type value says about a multipart/form-data body.
struct ContentTypeInfo {
    enum class Kind { Malformed, NotMultipart, Multipart };
    Kind kind = Kind::Malformed;
    QByteArray boundary; // set for Multipart (non-empty)
};

// Reads multipart/form-data request bodies (RFC 7578, boundaries as in RFC 2046). Pure functions;
// time is linear in the input and memory is bounded by the limits below.
class MultipartReader {
public:
    static constexpr qsizetype maxHeaderBlockSize = 16 * 1024; // per part, with its blank line
    static constexpr qsizetype maxPartCount = 1000;

    // Media type and boundary of a Content-Type value.
    // Malformed: the value does not follow `type "/" subtype *( OWS ";" OWS name "=" value ) OWS`
    // (value a token or a quoted string), or it names a parameter twice. So "", ";;;",
    // "multipart/form-data;" and "multipart/form-data; boundary" (no "=", or nothing after it)
    // are all Malformed, whatever their media type.
    // NotMultipart: well formed, but the media type is not multipart/form-data (case-insensitive)
    // or the boundary parameter is missing or empty (boundary="").
    static ContentTypeInfo parseContentType(const QByteArray& contentType);

    // The parts in order, duplicates included. The preamble and the epilogue are ignored.
    // A boundary line is CRLF "--" boundary, then optional spaces and tabs and CRLF, or "--" for
    // the last one (the opening line may also stand at the very start). The same bytes followed by
    // anything else are data. Lines end in CRLF only; each part needs the blank line after its
    // headers, and every header line reads "Name: value". Raises AppError::format on a malformed
    // body and beyond the limits above, AppError::argument on an empty boundary or one with CR/LF.
    static QList<MultipartPart> parse(const QByteArray& body, const QByteArray& boundary);
    // As parse, with the parts' data left in the body.
    static QList<MultipartPartView> parseViews(QByteArrayView body, const QByteArray& boundary);
    // The `name` of a part from its header lines (without the blank line after them), as parse
    // reads it; raises AppError::format on a malformed line or two Content-Disposition headers.
    static std::optional<QString> readPartHeaders(QByteArrayView headers);
};

} // namespace glimmora
