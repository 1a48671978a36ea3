/*
 * Turns release text such as "1.20.3" into three ints, orders two versions and writes them back as
 * text. Parsing matches the pattern first and converts the captured digits afterwards, so readPart
 * has only size left to check.
 */
#include "update/semantic_version.h"

#include "base/app_error.h"

#include <QRegularExpression>

#include <limits>

namespace glimmora {

namespace {

// [0-9] rather than \d: \d would also take other scripts' digits.
const QRegularExpression& versionPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$)"));
    return pattern;
}

int readPart(const QString& digits) {
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    // 2147483648 converts to a 64-bit value but exceeds int and is refused here; a number too long
    // even for 64 bits clears ok.
    if (!ok || value > std::numeric_limits<int>::max()) {
        throw AppError::format(QStringLiteral("Invalid version"));
    }
    return static_cast<int>(value);
}

} // namespace

SemanticVersion SemanticVersion::parse(const QString& text) {
    // Trimming also removes a final line break, which $ alone would let through.
    const QRegularExpressionMatch match = versionPattern().match(text.trimmed());
    if (!match.hasMatch()) {
        throw AppError::format(QStringLiteral("Invalid version"));
    }
    return {readPart(match.captured(1)), readPart(match.captured(2)), readPart(match.captured(3))};
}

int SemanticVersion::compareTo(const SemanticVersion& other) const {
    if (major != other.major) {
        return major < other.major ? -1 : 1;
    }
    if (minor != other.minor) {
        return minor < other.minor ? -1 : 1;
    }
    if (patch != other.patch) {
        return patch < other.patch ? -1 : 1;
    }
    return 0;
}

QString SemanticVersion::text() const {
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

} // namespace glimmora
