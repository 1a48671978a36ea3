/*
 * Runs the development gateway as a command-line process: the options become a server certificate,
 * an EC key and one misbehaviour setting, which go to a DevGateway that then serves from the Qt
 * event loop. The order of startup matters, because the platform plugin, the application object
 * and the parsed options must each be in place before the steps that use them. Unreadable
 * credentials or a port that cannot be bound end the process with exit code 2. Once the port is
 * bound its address goes to standard output, while requests are logged to standard error.
 */
#include "base/console_log.h"
#include "dev_gateway.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

using namespace glimmora;

namespace {

// A file that cannot be opened reads as empty, which later gives a null certificate or key, so one
// check in main covers both a missing file and a malformed one.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int fail(const QString& message) {
    QTextStream(stderr) << message << '\n';
    return 2;
}

} // namespace

// A development stand-in for the AI gateway on 127.0.0.1 over HTTPS.
int main(int argc, char* argv[]) {
    ConsoleLog::install();
    // Painting the restyled pictures needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // The application object picks its platform plugin while it is constructed, so this has to
        // come first. A value the caller has set is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Development AI gateway: POST /generate and "
                       "POST /internal/event-styles/register over HTTPS on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (default 8443)."),
                                  QStringLiteral("N"), QStringLiteral("8443"));
    const QCommandLineOption certificate(
        QStringLiteral("cert"), QStringLiteral("PEM certificate of the server."),
        QStringLiteral("file"), QStringLiteral("build-certs/dev-gateway.crt"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("PEM private key."),
                                 QStringLiteral("file"),
                                 QStringLiteral("build-certs/dev-gateway.key"));
    const QCommandLineOption accountKey(QStringLiteral("account-key"),
                                        QStringLiteral("The one accepted account key."),
                                        QStringLiteral("key"), QStringLiteral("glimmora-dev-key"));
    const QCommandLineOption delay(
        QStringLiteral("delay-ms"),
        QStringLiteral("Wait this long before every answer, counted from the request's last byte."),
        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption failStatus(QStringLiteral("fail-status"),
                                        QStringLiteral("Answer every request with this status."),
                                        QStringLiteral("status"));
    const QCommandLineOption failCode(QStringLiteral("fail-code"),
                                      QStringLiteral("The `code` of the error answer."),
                                      QStringLiteral("code"));
    const QCommandLineOption failMessage(QStringLiteral("fail-message"),
                                         QStringLiteral("The `error` of the error answer."),
                                         QStringLiteral("text"));
    const QCommandLineOption html(QStringLiteral("html"),
                                  QStringLiteral("Answer with an HTML error page."));
    const QCommandLineOption invalidUtf8(QStringLiteral("invalid-utf8"),
                                         QStringLiteral("Answer with a body that is not UTF-8."));
    const QCommandLineOption drop(QStringLiteral("drop"),
                                  QStringLiteral("Close connections without answering."));
    const QCommandLineOption stall(QStringLiteral("stall"),
                                   QStringLiteral("Send half an answer, then nothing more."));
    const QCommandLineOption only(QStringLiteral("only-path"),
                                  QStringLiteral("Misbehave only for this path."),
                                  QStringLiteral("path"));
    parser.addOptions({port, certificate, key, accountKey, delay, failStatus, failCode, failMessage,
                       html, invalidUtf8, drop, stall, only});
    // Ends the process itself on --help or an unknown option, so the code below sees only options
    // that parsed.
    parser.process(app);

    const QSslCertificate cert(readAll(parser.value(certificate)), QSsl::Pem);
    // Only a PEM key of the EC kind loads; an RSA key comes out null and is reported like an
    // unreadable file.
    const QSslKey privateKey(readAll(parser.value(key)), QSsl::Ec, QSsl::Pem);
    if (cert.isNull() || privateKey.isNull()) {
        return fail(QStringLiteral("Cannot read the certificate %1 or the EC key %2 (scripts/"
                                   "setup.sh makes them).")
                        .arg(parser.value(certificate), parser.value(key)));
    }

    DevGatewayMisbehaviour misbehaviour;
    misbehaviour.delayMs = parser.value(delay).toInt();
    // Empty without --only-path, which makes the misbehaviour apply to every path.
    misbehaviour.path = parser.value(only);
    // The mode options are not exclusive: each block below overwrites the mode, so the last one
    // set wins. With --fail-status 500 --drop the connection is dropped. The code and message are
    // read only here and have no effect without --fail-status.
    if (parser.isSet(failStatus)) {
        misbehaviour.mode = DevGatewayMisbehaviour::Mode::Status;
        misbehaviour.status = parser.value(failStatus).toInt();
        misbehaviour.code = parser.value(failCode);
        misbehaviour.error = parser.value(failMessage);
    }
    if (parser.isSet(html)) {
        misbehaviour.mode = DevGatewayMisbehaviour::Mode::Html;
        // With --html alone the status is 502 rather than the struct's default of 500; with --html
        // --fail-status 404 the page carries 404.
        misbehaviour.status = parser.isSet(failStatus) ? misbehaviour.status : 502;
    }
    if (parser.isSet(invalidUtf8)) {
        misbehaviour.mode = DevGatewayMisbehaviour::Mode::InvalidUtf8;
    }
    if (parser.isSet(drop)) {
        misbehaviour.mode = DevGatewayMisbehaviour::Mode::Drop;
    }
    if (parser.isSet(stall)) {
        misbehaviour.mode = DevGatewayMisbehaviour::Mode::StallBody;
    }

    DevGateway gateway(cert, privateKey, parser.value(accountKey));
    gateway.setMisbehaviour(misbehaviour);
    if (!gateway.listen(quint16(parser.value(port).toUInt()))) {
        return fail(QStringLiteral("Cannot listen on 127.0.0.1:%1").arg(parser.value(port)));
    }
    // Requests are read only once the event loop runs, so connecting after listen misses none.
    QObject::connect(&gateway, &DevGateway::requestReceived,
                     [](const QByteArray& method, const QByteArray& path) {
                         QTextStream(stderr) << method << ' ' << path << Qt::endl;
                     });
    // Prints the port really bound, which differs from the option when --port 0 asked for a free
    // one. Qt::endl flushes, so a script waiting on the pipe gets the address before exec blocks.
    QTextStream(stdout) << "https://127.0.0.1:" << gateway.port() << Qt::endl;
    return QGuiApplication::exec();
}
