#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace glimmora {

// A day as the operator reads it: day/month/year without leading zeros (7/3/2026).
QString dayMonthYearText(const QDate& day);

// A point in time with microseconds, remembering whether it is held as UTC or local time.
// Documents keep both facts, so a value read from a file writes back unchanged.
class DateTime {
public:
    // The epoch, in local time.
    DateTime() = default;

    static DateTime nowLocal();
    static DateTime nowUtc();
    static DateTime fromMicrosecondsSinceEpoch(qint64 microseconds, bool utc);
    // A wall-clock time in the local time zone.
    static DateTime local(QDate date, QTime time, int microsecond = 0);
    static DateTime utc(QDate date, QTime time, int microsecond = 0);

    // ISO 8601: a date with or without hyphens, optionally a time after "T" or a blank (with or
    // without colons, with an optional fraction after "." or ","), optionally "Z" or a numeric
    // offset, which make the value UTC. Anything else gives nothing.
    static std::optional<DateTime> parseIso(QStringView text);

    bool isUtc() const { return m_utc; }
    qint64 microsecondsSinceEpoch() const { return m_microseconds; }

    DateTime toLocal() const { return fromMicrosecondsSinceEpoch(m_microseconds, false); }
    DateTime toUtc() const { return fromMicrosecondsSinceEpoch(m_microseconds, true); }

    // Wall-clock fields in this value's own zone; the microsecond is the part below a millisecond.
    QDateTime wallClock() const;
    int microsecond() const;

    // yyyy-MM-ddTHH:mm:ss.mmm, then three digits of microseconds when not zero, then Z for UTC.
    QString toIsoString() const;

    bool operator==(const DateTime& other) const = default;
    // Orders by the instant alone.
    std::strong_ordering operator<=>(const DateTime& other) const {
        return m_microseconds <=> other.m_microseconds;
    }

private:
    qint64 m_microseconds = 0;
    bool m_utc = false;
};

} // namespace glimmora
