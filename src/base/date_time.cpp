/*
 * Keeps an instant as microseconds since the epoch plus a flag for the zone it is shown in, and
 * turns it to and from wall-clock fields and ISO text. QDateTime does the calendar and time-zone
 * work but holds whole milliseconds, so the last three digits are split off and carried
 * separately. parseIso moves one position through the text, with helpers that advance it only on
 * success, and ends in local() or utc(); toIsoString goes the other way through wallClock().
 */
#include "base/date_time.h"

#include <QTimeZone>

#include <chrono>

namespace glimmora {

namespace {

// Rounds towards minus infinity, where C++ division rounds towards zero. For -1 / 1000 the
// quotient is 0 with remainder -1, so it drops to -1; an instant before 1970 thus keeps a
// microsecond part from 0 to 999.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

qint64 nowMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Reads exactly `count` ASCII digits at `pos`, advancing it.
std::optional<int> readDigits(QStringView text, qsizetype& pos, int count) {
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    // Moved only once all the digits are read, so a failed read leaves the position where it was.
    pos += count;
    return value;
}

bool isDigitAt(QStringView text, qsizetype pos) {
    return pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9';
}

bool takeChar(QStringView text, qsizetype& pos, char16_t c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

DateTime DateTime::nowLocal() {
    return fromMicrosecondsSinceEpoch(nowMicroseconds(), false);
}

DateTime DateTime::nowUtc() {
    return fromMicrosecondsSinceEpoch(nowMicroseconds(), true);
}

// The number counts from the same epoch in both cases; the flag changes how the instant is shown,
// not the instant.
DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 microseconds, bool utc) {
    DateTime value;
    value.m_microseconds = microseconds;
    value.m_utc = utc;
    return value;
}

DateTime DateTime::local(QDate date, QTime time, int microsecond) {
    const QDateTime wall(date, time, Qt::LocalTime);
    // The extra argument is the part below a millisecond, added on top of the milliseconds in the
    // time: 500 ms and 250 give 500250 microseconds within the second.
    return fromMicrosecondsSinceEpoch(wall.toMSecsSinceEpoch() * 1000 + microsecond, false);
}

DateTime DateTime::utc(QDate date, QTime time, int microsecond) {
    const QDateTime wall(date, time, QTimeZone::utc());
    return fromMicrosecondsSinceEpoch(wall.toMSecsSinceEpoch() * 1000 + microsecond, true);
}

QDateTime DateTime::wallClock() const {
    const qint64 ms = floorDiv(m_microseconds, 1000);
    return m_utc ? QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
                 : QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

int DateTime::microsecond() const {
    // One microsecond before the epoch gives -1 - (-1 * 1000) = 999.
    return static_cast<int>(m_microseconds - floorDiv(m_microseconds, 1000) * 1000);
}

QString DateTime::toIsoString() const {
    const QDateTime wall = wallClock();
    QString text = wall.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padded to three digits so that they extend the milliseconds: 123 ms and 7 microseconds read
    // .123007.
    if (const int micro = microsecond(); micro != 0) {
        text += QStringLiteral("%1").arg(micro, 3, 10, QLatin1Char('0'));
    }
    if (m_utc) {
        text += u'Z';
    }
    return text;
}

std::optional<DateTime> DateTime::parseIso(QStringView text) {
    qsizetype pos = 0;
    const auto year = readDigits(text, pos, 4);
    if (!year) {
        return std::nullopt;
    }
    // A first hyphen demands the second; without it, a hyphen before the day fails as a non-digit.
    // So 2026-03-07 and 20260307 pass and a mix of the two does not.
    const bool dateHyphens = takeChar(text, pos, u'-');
    const auto month = readDigits(text, pos, 2);
    if (!month || (dateHyphens && !takeChar(text, pos, u'-'))) {
        return std::nullopt;
    }
    const auto day = readDigits(text, pos, 2);
    if (!day) {
        return std::nullopt;
    }
    const QDate date(*year, *month, *day);
    if (!date.isValid()) {
        return std::nullopt;
    }

    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    bool utc = false;
    qint64 offsetSeconds = 0;

    if (pos < text.size()) {
        if (text[pos] != u'T' && text[pos] != u' ') {
            return std::nullopt;
        }
        ++pos;
        const auto h = readDigits(text, pos, 2);
        if (!h) {
            return std::nullopt;
        }
        hour = *h;
        const qsizetype beforeMinutes = pos;
        const bool minuteColon = takeChar(text, pos, u':');
        // Minutes may be absent, but once a digit or a colon starts them two digits are required:
        // T10 passes, T10: and T10:3 do not. Seconds follow the same rule.
        if (isDigitAt(text, pos)) {
            const auto m = readDigits(text, pos, 2);
            if (!m) {
                return std::nullopt;
            }
            minute = *m;
            const qsizetype beforeSeconds = pos;
            const bool secondColon = takeChar(text, pos, u':');
            if (isDigitAt(text, pos)) {
                const auto s = readDigits(text, pos, 2);
                if (!s) {
                    return std::nullopt;
                }
                second = *s;
                if (pos < text.size() && (text[pos] == u'.' || text[pos] == u',')) {
                    ++pos;
                    if (!isDigitAt(text, pos)) {
                        return std::nullopt;
                    }
                    int digits = 0;
                    while (isDigitAt(text, pos)) {
                        // Digits below a microsecond are dropped.
                        if (digits < 6) {
                            microsecond = microsecond * 10 + (text[pos].unicode() - u'0');
                        }
                        ++digits;
                        ++pos;
                    }
                    // Scales a short fraction to microseconds: .5 is read as 5 and multiplied by
                    // ten five times, giving 500000.
                    for (; digits < 6; ++digits) {
                        microsecond *= 10;
                    }
                }
            } else if (secondColon) {
                return std::nullopt;
            } else {
                pos = beforeSeconds;
            }
        } else if (minuteColon) {
            return std::nullopt;
        } else {
            pos = beforeMinutes;
        }

        if (pos < text.size()) {
            if (text[pos] == u'Z') {
                ++pos;
                utc = true;
            } else if (text[pos] == u'+' || text[pos] == u'-') {
                const int sign = text[pos] == u'-' ? -1 : 1;
                ++pos;
                const auto oh = readDigits(text, pos, 2);
                if (!oh) {
                    return std::nullopt;
                }
                int om = 0;
                const bool offsetColon = takeChar(text, pos, u':');
                if (isDigitAt(text, pos)) {
                    const auto m = readDigits(text, pos, 2);
                    if (!m) {
                        return std::nullopt;
                    }
                    om = *m;
                } else if (offsetColon) {
                    return std::nullopt;
                }
                if (om > 59) {
                    return std::nullopt;
                }
                utc = true;
                offsetSeconds = sign * (qint64(*oh) * 3600 + qint64(om) * 60);
            }
        }
    }
    // Anything left over, such as a character after Z, rejects the whole text.
    if (pos != text.size()) {
        return std::nullopt;
    }
    // Checked here because QDateTime takes an invalid time as midnight; 24:00 and a leap second of
    // 60 are refused.
    if (hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }

    const QTime time(hour, minute, second, microsecond / 1000);
    if (!utc) {
        return local(date, time, microsecond % 1000);
    }
    DateTime value = DateTime::utc(date, time, microsecond % 1000);
    // The fields were read as if they were UTC, so the offset is taken off: 10:30+02:00 less 7200
    // seconds becomes 08:30 UTC. The offset itself is not kept.
    value.m_microseconds -= offsetSeconds * 1000000;
    return value;
}

QString dayMonthYearText(const QDate& day) {
    return QStringLiteral("%1/%2/%3").arg(day.day()).arg(day.month()).arg(day.year());
}

} // namespace glimmora
