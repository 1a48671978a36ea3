/*
 * Turns the command line into one checked SimOptions value and derives from it the addresses the
 * devices use. parse() stops at the first bad value, fills the error text and returns nothing, so
 * a caller that gets a value without helpRequested holds a complete, bounded set. The link keeps
 * its own query for joining, while host and port say where traffic goes, and the host may differ
 * from the link's. token() and linkEventId() decode the link anew on each call, and the functions
 * that build targets encode the token again.
 */
#include "sim_options.h"

#include <QCommandLineParser>
#include <QUrlQuery>

#include <cmath>

namespace glimmora {

namespace {

// A whole number within [min, max], or nothing with `error` naming the option.
std::optional<qint64> readInteger(const QCommandLineParser& parser, const QString& name, qint64 min,
                                  qint64 max, QString* error) {
    // toLongLong() clears ok for empty text, for a fraction such as "1.5" and for a number too
    // large for 64 bits, so these all end in the same message as a value out of range. The typed
    // value goes in with the last arg(), where a "%1" inside it cannot be taken for a place
    // marker.
    bool ok = false;
    const qint64 value = parser.value(name).trimmed().toLongLong(&ok);
    if (!ok || value < min || value > max) {
        *error = QStringLiteral("--%1 must be a whole number from %2 to %3, not \"%4\"")
                     .arg(name)
                     .arg(min)
                     .arg(max)
                     .arg(parser.value(name));
        return std::nullopt;
    }
    return value;
}

std::optional<double> readNumber(const QCommandLineParser& parser, const QString& name, double min,
                                 double max, QString* error) {
    bool ok = false;
    const double value = parser.value(name).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < min || value > max) {
        *error = QStringLiteral("--%1 must be a number from %2 to %3, not \"%4\"")
                     .arg(name)
                     .arg(min)
                     .arg(max)
                     .arg(parser.value(name));
        return std::nullopt;
    }
    return value;
}

// Escapes everything but letters, digits and "-._~", so a value cannot split the query it is put
// into: "a&b+c" becomes "a%26b%2Bc".
QByteArray queryComponent(const QString& value) {
    return QUrl::toPercentEncoding(value);
}

} // namespace

// The limits and defaults in this text are typed by hand, so a change to the constants in
// SimOptions has to be repeated here.
QString SimOptions::usage() {
    return QStringLiteral(
        "Usage: glimmora-device-sim --link URL [--host ADDRESS] --devices N --uploads M\n"
        "         [--size BYTES | --photos FOLDER] [--rate PER_SECOND] [--repeat FRACTION]\n"
        "         [--phone] [--style ID] [--timeout-ms MS] [--json]\n"
        "\n"
        "Plays N guest devices against a join link: each joins, opens its device socket and\n"
        "uploads M photos; every answer is checked against the device protocol.\n"
        "\n"
        "  --link URL          the join link as the dashboard or glimmora-host shows it\n"
        "  --host ADDRESS      send the traffic here instead of the link's host (same port)\n"
        "  --devices N         devices to play, 1 to 1000\n"
        "  --uploads M         uploads per device, 0 to 100000 (0: join and connect only)\n"
        "  --size BYTES        size of the generated JPEG photos (default 1500000)\n"
        "  --photos FOLDER     send the pictures of this folder in turn instead\n"
        "  --rate PER_SECOND   uploads started per second over all devices (0: as fast as\n"
        "                      possible); each device has one upload in flight at a time\n"
        "  --repeat FRACTION   share of uploads that re-send an earlier submission, 0 to 1\n"
        "  --phone             send a ten-digit phone number with every upload\n"
        "  --style ID          ask for this AI style with every upload\n"
        "  --timeout-ms MS     stop the whole run after this time (default 300000)\n"
        "  --json              end with the figures as one JSON object on the last line\n"
        "\n"
        "Exit code 0 when every device joined and connected and every answer kept the\n"
        "protocol; 1 otherwise or when the time ran out; 2 for a bad command line.\n");
}

std::optional<SimOptions> SimOptions::parse(const QStringList& arguments, QString* error) {
    QCommandLineParser parser;
    // Makes "-devices 5" mean the same as "--devices 5" instead of a cluster of one-letter
    // options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show the usage."));
    const QCommandLineOption phone(QStringLiteral("phone"), QStringLiteral("Send phone numbers."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("JSON summary."));
    parser.addOption(help);
    parser.addOption(phone);
    parser.addOption(json);
    for (const auto& [name, valueName] : {
             std::pair{"link", "URL"},
             std::pair{"host", "ADDRESS"},
             std::pair{"devices", "N"},
             std::pair{"uploads", "M"},
             std::pair{"size", "BYTES"},
             std::pair{"photos", "FOLDER"},
             std::pair{"rate", "PER_SECOND"},
             std::pair{"repeat", "FRACTION"},
             std::pair{"style", "ID"},
             std::pair{"timeout-ms", "MS"},
         }) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(),
                                            QString::fromLatin1(valueName)));
    }

    SimOptions options;
    // parse() only reports bad input, where process() would print a message and end the program
    // itself.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    // Help is answered before the required options are checked, so "--help" alone succeeds. The
    // other fields then hold their defaults, and callers must look at helpRequested first.
    if (parser.isSet(help)) {
        options.helpRequested = true;
        return options;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("Unexpected argument \"%1\"").arg(parser.positionalArguments()[0]);
        return std::nullopt;
    }
    for (const char* required : {"link", "devices", "uploads"}) {
        if (!parser.isSet(QString::fromLatin1(required))) {
            *error = QStringLiteral("--%1 is required").arg(QString::fromLatin1(required));
            return std::nullopt;
        }
    }

    // The link has to be stored before token() is called below, because token() reads it. The path
    // must match exactly, so "/join/" is refused.
    options.link = QUrl(parser.value(QStringLiteral("link")).trimmed(), QUrl::StrictMode);
    if (!options.link.isValid() || options.link.scheme() != u"http" ||
        options.link.host().isEmpty() || options.link.path() != u"/join") {
        *error = QStringLiteral("--link must be a join link: http://HOST:PORT/join?...");
        return std::nullopt;
    }
    if (options.token().isEmpty()) {
        *error = QStringLiteral("--link carries no token");
        return std::nullopt;
    }
    options.port = quint16(options.link.port(80));
    options.host = options.link.host();
    if (parser.isSet(QStringLiteral("host"))) {
        QUrl probe;
        probe.setHost(parser.value(QStringLiteral("host")).trimmed(), QUrl::StrictMode);
        if (!probe.isValid() || probe.host().isEmpty()) {
            *error = QStringLiteral("--host must be an address or a host name");
            return std::nullopt;
        }
        options.host = probe.host();
    }

    const auto devices = readInteger(parser, QStringLiteral("devices"), 1, maxDevices, error);
    if (!devices) {
        return std::nullopt;
    }
    const auto uploads =
        readInteger(parser, QStringLiteral("uploads"), 0, maxUploadsPerDevice, error);
    if (!uploads) {
        return std::nullopt;
    }
    // Each count can be within its own limit while the product is not: 1000 devices with 1000
    // uploads make exactly 1000000 and pass, with 1001 they make 1001000 and are refused. The
    // product is taken in 64 bits, before the counts are narrowed to int.
    if (*devices * *uploads > maxTotalUploads) {
        *error =
            QStringLiteral("--devices times --uploads must not exceed %1").arg(maxTotalUploads);
        return std::nullopt;
    }
    options.devices = int(*devices);
    options.uploads = int(*uploads);

    const bool hasSize = parser.isSet(QStringLiteral("size"));
    const bool hasPhotos = parser.isSet(QStringLiteral("photos"));
    if (hasSize && hasPhotos) {
        *error = QStringLiteral("--size and --photos exclude each other");
        return std::nullopt;
    }
    if (hasSize) {
        const auto size = readInteger(parser, QStringLiteral("size"), smallestPhotoBytes,
                                      largestPhotoBytes, error);
        if (!size) {
            return std::nullopt;
        }
        options.photoBytes = *size;
    }
    if (hasPhotos) {
        // The folder is kept as typed, outer spaces included; only the emptiness test trims it.
        // Whether it exists is not checked here.
        options.photoFolder = parser.value(QStringLiteral("photos"));
        if (options.photoFolder.trimmed().isEmpty()) {
            *error = QStringLiteral("--photos needs a folder");
            return std::nullopt;
        }
    }
    if (parser.isSet(QStringLiteral("rate"))) {
        const auto rate = readNumber(parser, QStringLiteral("rate"), 0, maxRate, error);
        if (!rate) {
            return std::nullopt;
        }
        options.rate = *rate;
    }
    if (parser.isSet(QStringLiteral("repeat"))) {
        const auto repeat = readNumber(parser, QStringLiteral("repeat"), 0, 1, error);
        if (!repeat) {
            return std::nullopt;
        }
        options.repeatFraction = *repeat;
    }
    if (parser.isSet(QStringLiteral("style"))) {
        options.styleId = parser.value(QStringLiteral("style")).trimmed();
        if (options.styleId.isEmpty()) {
            *error = QStringLiteral("--style needs a style id");
            return std::nullopt;
        }
    }
    if (parser.isSet(QStringLiteral("timeout-ms"))) {
        const auto timeout =
            readInteger(parser, QStringLiteral("timeout-ms"), 1, maxTimeoutMs, error);
        if (!timeout) {
            return std::nullopt;
        }
        options.timeoutMs = int(*timeout);
    }
    options.phone = parser.isSet(phone);
    options.json = parser.isSet(json);
    return options;
}

// Gives the token decoded, so "a%2Bb" in the link comes back as "a+b"; it must go through
// queryComponent() before it enters a URL again.
QString SimOptions::token() const {
    return QUrlQuery(link).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
}

QString SimOptions::linkEventId() const {
    return QUrlQuery(link).queryItemValue(QStringLiteral("eventId"), QUrl::FullyDecoded).trimmed();
}

// The client id can be appended with "&" because parse() refuses a link without a token, so the
// query before it is not empty.
QByteArray SimOptions::joinTarget(const QString& clientId) const {
    // The link's query goes out exactly as the QR code holds it.
    return "/join?" + link.query(QUrl::FullyEncoded).toUtf8() +
           "&clientId=" + queryComponent(clientId);
}

QByteArray SimOptions::uploadTarget(const QString& deviceId) const {
    return "/upload?token=" + queryComponent(token()) + "&deviceId=" + queryComponent(deviceId);
}

QUrl SimOptions::deviceSocketUrl(const QString& deviceId) const {
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/device"));
    // Both values go in with one arg() call, which replaces the markers in a single pass. With
    // chained calls, a token "a/b", encoded as "a%2Fb", would have its "%2" replaced by the device
    // id. StrictMode takes the text as already encoded.
    url.setQuery(QStringLiteral("token=%1&deviceId=%2")
                     .arg(QString::fromLatin1(queryComponent(token())),
                          QString::fromLatin1(queryComponent(deviceId))),
                 QUrl::StrictMode);
    return url;
}

// QUrl adds the brackets an IPv6 host needs, so "::1" with port 8080 gives "[::1]:8080", which
// plain joining would not.
QString SimOptions::authority() const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    return url.authority();
}

} // namespace glimmora
