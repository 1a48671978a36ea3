#pragma once

#include "base/date_time.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace glimmora {

// The guest CSV's format: its header, its rows and the escaping of their fields.
class GuestCsvFormat {
public:
    // The header of a new or rebuilt guest CSV.
    static QString header(bool collectPhoneNumber);
    // Every header with which an existing CSV is rebuilt.
    static const QStringList& acceptedHeaders();
    // The first non-blank line of the existing CSV, or nothing; raises when unreadable.
    static std::optional<QString> readHeader(const QString& csvFile);

    static QString escape(const QString& field);
    // A field of guest text: escaped, and first given a leading "'" when it begins like a
    // spreadsheet formula ("=", "+", "-", "@", tab or carriage return), so that a spreadsheet
    // shows it instead of running it.
    static QString escapeGuestText(const QString& field);
    static QString row(bool collectPhoneNumber, int serial, const QString& photoFileName,
                       const QString& guestName, const QString& guestMessage,
                       const QString& phoneNumber, const DateTime& localTime);
    // The row after its serial number and comma, without the line break.
    static QString rowTail(bool collectPhoneNumber, const QString& photoFileName,
                           const QString& guestName, const QString& guestMessage,
                           const QString& phoneNumber, const DateTime& localTime);
};

} // namespace glimmora
