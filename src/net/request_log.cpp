/*
 * Turns a request path into text that stays on one log line, escaping control characters and
 * cutting long paths.
 */
#include "net/request_log.h"

namespace glimmora {

QString RequestLog::printablePath(const QString& path) {
    QString printable;
    printable.reserve(std::min(path.size(), maxPathLength) + 3);
    for (qsizetype i = 0; i < path.size(); ++i) {
        // Counts characters read, not written: a line feed becomes the four characters \x0a, so a
        // path full of them gives up to 803.
        if (i == maxPathLength) {
            printable += QStringLiteral("...");
            break;
        }
        const char16_t c = path[i].unicode();
        const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
        if (!control) {
            printable += QChar(c);
        } else if (c <= 0xff) {
            printable += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
        } else {
            printable += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        }
    }
    return printable;
}

} // namespace glimmora
