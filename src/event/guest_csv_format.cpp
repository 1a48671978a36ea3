/*
 * Defines the text of the guest CSV. A header and its rows must be made with the same
 * collectPhoneNumber, which alone decides whether they carry a phone column. When a CSV exists,
 * its first line is checked against the accepted headers before a rebuild replaces the file.
 */
#include "event/guest_csv_format.h"

#include "base/app_error.h"
#include "base/file_system.h"

#include <QDateTime>
#include <QStringDecoder>

namespace glimmora {

QString GuestCsvFormat::header(bool collectPhoneNumber) {
    return collectPhoneNumber ? QStringLiteral("S.No,photo,name,message,phone,date,time")
                              : QStringLiteral("S.No,photo,name,message,date,time");
}

const QStringList& GuestCsvFormat::acceptedHeaders() {
    // The first two must stay equal to what header() returns, or a CSV written here would be
    // refused at the next rebuild.
    static const QStringList headers = {
        QStringLiteral("S.No,photo,name,message,phone,date,time"),
        QStringLiteral("S.No,photo,name,message,date,time"),
        QStringLiteral("photo,name,message,phone,date,time"),
        QStringLiteral("photo,name,message,date,time"),
    };
    return headers;
}

std::optional<QString> GuestCsvFormat::readHeader(const QString& csvFile) {
    const QByteArray bytes = FileSystem::readAll(csvFile);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object; converting it to QString does the decoding, so hasError()
    // means something only after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw AppError::fileSystem(
            QStringLiteral("Failed to decode data using encoding 'utf-8', path = '%1'")
                .arg(csvFile));
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed.toString();
        }
    }
    // An empty or blank file ends here, and the rebuild then treats it like a missing one.
    return std::nullopt;
}

QString GuestCsvFormat::escape(const QString& field) {
    QString escaped = field;
    // Quotes are doubled before the field is wrapped, so the outer pair stays single: Hi, "Bo"
    // becomes "Hi, ""Bo""".
    escaped.replace(u'"', QStringLiteral("\"\""));
    if (escaped.contains(u',') || escaped.contains(u'"') || escaped.contains(u'\n') ||
        escaped.contains(u'\r')) {
        return u'"' + escaped + u'"';
    }
    return escaped;
}

QString GuestCsvFormat::escapeGuestText(const QString& field) {
    if (!field.isEmpty() && QStringView(u"=+-@\t\r").contains(field.front())) {
        // The mark is added before escaping so that it lands inside the quotes: =A1,B1 becomes
        // "'=A1,B1".
        return escape(u'\'' + field);
    }
    return escape(field);
}

QString GuestCsvFormat::row(bool collectPhoneNumber, int serial, const QString& photoFileName,
                            const QString& guestName, const QString& guestMessage,
                            const QString& phoneNumber, const DateTime& localTime) {
    return QString::number(serial) + u',' +
           rowTail(collectPhoneNumber, photoFileName, guestName, guestMessage, phoneNumber,
                   localTime);
}

QString GuestCsvFormat::rowTail(bool collectPhoneNumber, const QString& photoFileName,
                                const QString& guestName, const QString& guestMessage,
                                const QString& phoneNumber, const DateTime& localTime) {
    // Nothing is converted to local time here, so the caller must pass a time that is local
    // already.
    const QDateTime wall = localTime.wallClock();
    // The guests typed these; the file name and the times are ours.
    QStringList fields{escape(photoFileName), escapeGuestText(guestName),
                       escapeGuestText(guestMessage)};
    if (collectPhoneNumber) {
        // The phone belongs between message and date, as in header().
        fields.append(escapeGuestText(phoneNumber));
    }
    fields.append(escape(wall.toString(QStringLiteral("yyyy-MM-dd"))));
    fields.append(escape(wall.toString(QStringLiteral("HH:mm:ss"))));
    return fields.join(u',');
}

} // namespace glimmora
