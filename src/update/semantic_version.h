#pragma once

#include <QString>

namespace glimmora {

// A release's number: major.minor.patch, nothing before or after.
struct SemanticVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    // The trimmed text must be exactly three parts of ASCII digits without leading zeros, each
    // fitting an int; anything else raises AppError::format("Invalid version").
    static SemanticVersion parse(const QString& text);

    // Negative, zero or positive, comparing major, then minor, then patch.
    int compareTo(const SemanticVersion& other) const;
    QString text() const;

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

} // namespace glimmora
