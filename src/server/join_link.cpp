#include "server/join_link.h"

#include <QUrl>

namespace glimmora {

namespace {

// Everything but the unreserved characters is encoded, so "&", "=", "+" and spaces in a value
// can never change how the query splits or decodes.
QString queryValue(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString JoinLink::joinUrl(const QString& host, int port, const QString& eventId, qint64 generation,
                          const QString& token) {
    return QStringLiteral("http://%1:%2/join?eventId=%3&generation=%4&token=%5&v=1")
        .arg(host, QString::number(port), queryValue(eventId), QString::number(generation),
             queryValue(token));
}

} // namespace glimmora
