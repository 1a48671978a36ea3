/*
 * Turns the bytes of a request head into an HttpRequestHead, or into nothing at the first rule
 * broken. The request line is checked first, then the header lines in order, and last the conflict
 * between the two ways of framing a body, since those headers may come in either order. Headers
 * with other names are checked for form and then ignored.
 */
#include "net/http_request_head.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

namespace glimmora {

namespace {

// Needs at least one character. Latin-1 maps each byte to one character, so bytes above 127 fail
// the match too.
bool isToken(const QByteArray& text) {
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    return token.match(QString::fromLatin1(text)).hasMatch();
}

} // namespace

std::optional<HttpRequestHead> HttpRequestHead::parse(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray requestLine = lines.first().trimmed();
    // Splitting keeps empty parts, so "GET  / HTTP/1.1" with two spaces gives four parts and is
    // refused.
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') ||
        (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")) {
        return std::nullopt;
    }
    std::optional<qint64> contentLength;
    bool chunked = false;
    bool upgrade = false;
    std::optional<QByteArray> contentType;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // A missing colon gives -1 and an empty name 0. A continuation line starting with a space
        // fails the token check.
        if (colon <= 0 || !isToken(line.left(colon))) {
            return std::nullopt;
        }
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // A number too large for qint64 clears ok as well. Two lines that both say 5 pass; 5
            // and then 6 is refused.
            if (!ok || length < 0 || (contentLength && *contentLength != length)) {
                return std::nullopt;
            }
            contentLength = length;
        } else if (name == "transfer-encoding") {
            // Lists such as "gzip, chunked" are refused too.
            if (value.toLower() != "chunked") {
                return std::nullopt;
            }
            chunked = true;
        } else if (name == "content-type") {
            if (!contentType && !value.isEmpty()) {
                contentType = value;
            }
        } else if (name == "upgrade") {
            upgrade = value.toLower() == "websocket";
        }
    }
    if (chunked && contentLength) {
        return std::nullopt;
    }
    return HttpRequestHead{parts[0], parts[1], contentLength, chunked, contentType, upgrade};
}

} // namespace glimmora
