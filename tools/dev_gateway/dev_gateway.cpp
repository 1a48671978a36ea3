/*
 * Answers photo generation and style registration over HTTPS on the loopback address, and can be
 * told to fail in chosen ways. Bytes pass from accept to readFrom, which gathers one whole request
 * per connection and hands it to dispatch; that picks an answer from generate, registerStyle or
 * the misbehaviour set. A valid photo is restyled on a worker thread, and its result returns to
 * the gateway's own loop. Both ways meet in complete, which waits out the delay and then sends,
 * stalls or drops. Registrations and generation ids live in memory and are touched only on the
 * gateway's thread, so they need no lock.
 */
#include "dev_gateway.h"

#include "ai/ai_digests.h"
#include "ai/ai_template_library.h"
#include "base/json_values.h"
#include "base/utf8.h"
#include "net/multipart_reader.h"
#include "picture_styler.h"

#include <QCryptographicHash>
#include <QFutureWatcher>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace glimmora {

namespace {

// Both paths are compared with the request target exactly as sent, so a query string after them
// leads to a 404.
const QByteArray generatePath = "/generate";
const QByteArray registerPath = "/internal/event-styles/register";

// A misbehaviour may ask for any status number, so codes not listed still get a phrase and the
// status line keeps its three parts.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// An empty code or error leaves its key out altogether: with both empty the body holds only "ok"
// set to false.
QByteArray errorBody(const QString& code, const QString& error) {
    Json body = Json::object();
    body["ok"] = false;
    if (!code.isEmpty()) {
        body["code"] = jsonString(code);
    }
    if (!error.isEmpty()) {
        body["error"] = jsonString(error);
    }
    return dumpJson(body);
}

QByteArray headerValue(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

// The success answer for a restyled photo; empty when the bytes are no picture. Written
// directly: base64 and the hexadecimal generation id need no escaping, and a JSON library
// would check every one of the picture's megabytes of characters.
QByteArray generationAnswer(const QString& generationId, const QByteArray& photo,
                            const QString& look) {
    // Runs on a worker thread, so it uses its arguments only and touches nothing of the gateway.
    const QByteArray picture = PictureStyler::restyle(photo, look);
    if (picture.isEmpty()) {
        return {};
    }
    return R"({"ok":true,"generationId":)" + dumpJson(jsonString(generationId)) +
           R"(,"imageBase64":")" + picture.toBase64() + "\"}";
}

// Asks the system to acknowledge what arrived without its usual delay. On loopback a segment is
// up to 64 KiB, so a client's 16 KiB writes count as small: with Nagle's algorithm on the
// client's side (Qt's HTTP client does not switch it off) each one after the first waits for
// the acknowledgement of the one before, which the system holds back for up to 40 ms. A remote
// gateway behind an ordinary network sees full-sized segments and acknowledges them at once.
// The setting lapses by itself, so it is renewed on every read.
void acknowledgeAtOnce(QSslSocket* socket) {
#ifdef Q_OS_LINUX
    const int on = 1;
    setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    Q_UNUSED(socket);
#endif
}

// Compares with the id used towards the gateway, taken from the same template library the
// application is built on, so the two lists cannot drift apart.
bool isKnownBuiltInStyle(const QString& gatewayId) {
    const auto& templates = AiTemplateLibrary::templates();
    return std::any_of(templates.begin(), templates.end(), [&](const AiTemplateDefinition& t) {
        return t.gatewayStyleId() == gatewayId;
    });
}

} // namespace

// The server is a child of the gateway and is destroyed with it. Clients are not asked for a
// certificate of their own.
DevGateway::DevGateway(QSslCertificate certificate, QSslKey key, QString accountKey,
                       QObject* parent)
    : QObject(parent), m_server(new QSslServer(this)), m_accountKey(std::move(accountKey)) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(certificate);
    ssl.setPrivateKey(key);
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(ssl);
    // Counts handshakes as they start, so a connection whose handshake fails afterwards is
    // included.
    connect(m_server, &QSslServer::startedEncryptionHandshake, this,
            [this] { ++m_connectionCount; });
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &DevGateway::accept);
    // Arrival times and delays are both read from this one clock, which must run before the first
    // request comes.
    m_clock.start();
}

DevGateway::~DevGateway() = default;

// Only reachable from the same machine. Port 0 lets the system pick a free one, which port()
// reports afterwards.
bool DevGateway::listen(quint16 port) {
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 DevGateway::port() const {
    return m_server->serverPort();
}

// Starting the count again makes skipRequests refer to requests after this call, not to those
// already served.
void DevGateway::setMisbehaviour(const DevGatewayMisbehaviour& misbehaviour) {
    m_misbehaviour = misbehaviour;
    m_matchingRequests = 0;
}

// Returns a copy, so what the caller holds does not change when the next request for the same path
// replaces the stored one.
std::optional<DevGatewayRequest> DevGateway::lastRequest(const QByteArray& path) const {
    const auto found = m_lastRequests.constFind(path);
    if (found == m_lastRequests.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void DevGateway::accept() {
    // Takes everything that is waiting, since several connections may be ready by the time this
    // runs.
    while (m_server->hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
        if (!socket) {
            continue;
        }
        // An answer's last piece leaves at once instead of waiting for the client's
        // acknowledgement of the one before (up to 40 ms on loopback).
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The socket deletes itself once closed, so code that runs later holds it by QPointer.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes may have arrived before readyRead was connected, and no further signal would
        // announce them; with nothing there yet the call does no harm.
        readFrom(socket);
    }
}

// Runs again for each arrival of bytes, so progress is kept on the socket as properties: "buffer"
// holds what was read, "neededBytes" the size of the whole request once known, and "answered" that
// the request has been taken.
void DevGateway::readFrom(QSslSocket* socket) {
    // Taken before this request's bytes are copied and looked at: the gateway's own reading is
    // part of the provider's time.
    const qint64 nowMs = m_clock.elapsed();
    acknowledgeAtOnce(socket);
    // One request is served per connection. Whatever follows is read and thrown away, so it
    // neither piles up in the socket nor starts a second answer.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // Once the head told the request's size, the body is left in the socket until it is all
    // there: appending every piece would copy a large photo over and over.
    const QVariant needed = socket->property("neededBytes");
    // Example: a head of 200 bytes with a Content-Length of 1000000 needs 200 + 4 + 1000000 =
    // 1000204 bytes. With 16384 in the buffer, nothing more is read until 983820 are available in
    // the socket.
    if (needed.isValid() &&
        socket->property("buffer").toByteArray().size() + socket->bytesAvailable() <
            needed.toLongLong()) {
        return;
    }
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // A client that never ends its head would make the buffer grow without bound, so the
        // connection is cut without an answer.
        if (buffer.size() > maxHeadBytes) {
            socket->abort();
            return;
        }
        socket->setProperty("buffer", buffer);
        return;
    }
    const QByteArray head = buffer.left(headEnd);
    const QByteArray lengthText = headerValue(head, "Content-Length");
    bool lengthOk = false;
    const qint64 length = lengthText.toLongLong(&lengthOk);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // Method, target and protocol version. This must come before the length check, whose answer
    // already uses the second part.
    if (requestLine.size() != 3) {
        socket->setProperty("answered", true);
        respond(socket, {}, {400, "application/json", errorBody("BAD_REQUEST", "Bad request")});
        return;
    }
    // A missing header fails the conversion and ends here too, and so does a chunked request
    // without a declared length. A length of 0 is accepted, and the handlers then refuse the empty
    // body.
    if (!lengthOk || length < 0 || length > maxBodyBytes) {
        socket->setProperty("answered", true);
        respond(socket, requestLine[1],
                {411, "application/json",
                 errorBody("LENGTH_REQUIRED", "A Content-Length of at most 32 MiB is required.")});
        return;
    }
    // The 4 is the blank line "\r\n\r\n" between head and body. The size needed is stored only
    // here, so the early return above applies only to requests whose head has been checked.
    if (buffer.size() - headEnd - 4 < length) {
        socket->setProperty("buffer", buffer);
        socket->setProperty("neededBytes", headEnd + 4 + length);
        return;
    }
    // Releases the copy kept on the socket. The body passed on is cut to the declared length, so
    // surplus bytes do not reach a handler.
    socket->setProperty("buffer", QByteArray());
    socket->setProperty("answered", true);
    // The provider's time starts once it holds the whole request, photo and all.
    dispatch(socket, {requestLine[0], requestLine[1], head, buffer.mid(headEnd + 4, length)},
             nowMs);
}

// Counts as well as answers, so it must be called exactly once per request. An empty path matches
// every request. With skipRequests at 2 the counter reads 0, 1, 2 on successive matches, and the
// third is the first to misbehave.
bool DevGateway::misbehavesFor(const QByteArray& path) {
    if (m_misbehaviour.path.isEmpty() || m_misbehaviour.path.toUtf8() == path) {
        return m_matchingRequests++ >= m_misbehaviour.skipRequests;
    }
    return false;
}

void DevGateway::dispatch(QSslSocket* socket, DevGatewayRequest request, qint64 arrivalMs) {
    const QByteArray path = request.path;
    // Recorded before the signal goes out, so a slot connected to it already finds this request in
    // lastRequest. Requests that end in an error are recorded as well.
    m_lastRequests.insert(path, request);
    m_requestCounts[path] += 1;
    emit requestReceived(request.method, path);

    const bool misbehave = misbehavesFor(path);
    // A request that is not affected gets a default value, so the delay set for others does not
    // apply to it either.
    const DevGatewayMisbehaviour how = misbehave ? m_misbehaviour : DevGatewayMisbehaviour{};
    Answer answer;
    std::optional<Render> render;
    if (path != generatePath && path != registerPath) {
        answer = {404, "application/json", errorBody("NOT_FOUND", "Not found")};
    } else if (request.method != "POST") {
        answer = {405, "application/json", errorBody("METHOD_NOT_ALLOWED", "Use POST")};
    } else if (how.mode == DevGatewayMisbehaviour::Mode::None) {
        answer = path == generatePath ? generate(request, &render) : registerStyle(request);
    }
    // Comes after the checks above, so a forced answer also replaces a 404 or 405.
    switch (how.mode) {
    case DevGatewayMisbehaviour::Mode::None:
        break;
    case DevGatewayMisbehaviour::Mode::Status:
        answer = {how.status, "application/json", errorBody(how.code, how.error)};
        break;
    case DevGatewayMisbehaviour::Mode::Html:
        answer = {how.status, "text/html; charset=utf-8",
                  "<!DOCTYPE html><html><head><title>" + QByteArray::number(how.status) +
                      "</title></head><body><h1>" + reasonPhrase(how.status) +
                      "</h1></body></html>"};
        break;
    // The bytes FF and FE never occur in UTF-8, so a client that decodes strictly must fail
    // although the status is 200.
    case DevGatewayMisbehaviour::Mode::InvalidUtf8:
        answer = {200, "application/json", "{\"ok\":true,\"imageBase64\":\"\xff\xfe\xfd\"}"};
        break;
    case DevGatewayMisbehaviour::Mode::RawBody:
        answer = {how.status, "application/json", how.body};
        break;
    // complete tells these two apart: a stall sends the first half of this body, while a drop
    // sends none of it.
    case DevGatewayMisbehaviour::Mode::Drop:
    case DevGatewayMisbehaviour::Mode::StallBody:
        answer = {200, "application/json", "{\"ok\":true,\"imageBase64\":\"c3RhbGxlZA==\"}"};
        break;
    }

    // Nothing to render: the answer is ready, whether it is an error, a registration or a forced
    // failure. No generation id is passed, so none is marked completed.
    if (!render) {
        complete(socket, path, answer, how, {}, arrivalMs);
        return;
    }
    // Rendering runs beside the gateway's own loop, so other requests are read meanwhile.
    // The whole answer, megabytes of base64, is made there too: within the delay, as a
    // provider's would be, so that it leaves the moment the delay ends.
    auto* watcher = new QFutureWatcher<QByteArray>(this);
    // The client may hang up while the picture is rendered and the socket is then deleted; the
    // guard turns null instead of dangling.
    QPointer<QSslSocket> guard(socket);
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this,
            [this, watcher, guard, path, how, arrivalMs, id = render->generationId] {
                const QByteArray body = watcher->result();
                watcher->deleteLater();
                Answer done;
                // An empty body means the image could not be read as a picture. The id is freed
                // again, so the client may repeat it with a proper photo.
                if (body.isEmpty()) {
                    m_generations.remove(id);
                    done = {400, "application/json",
                            errorBody("VALIDATION_ERROR", "image is not a picture.")};
                } else {
                    done = {200, "application/json", body};
                }
                complete(guard, path, done, how, body.isEmpty() ? QString() : id, arrivalMs);
            });
    // Set after the connection is made, so that even a very fast render cannot finish unheard. The
    // arguments are copied for the worker, which leaves it independent of this call's locals.
    watcher->setFuture(
        QtConcurrent::run(&generationAnswer, render->generationId, render->image, render->look));
}

// Accepts a null socket, for a client that left during rendering; the generation is still recorded
// as completed.
void DevGateway::complete(QSslSocket* socket, const QByteArray& path, const Answer& answer,
                          const DevGatewayMisbehaviour& how, const QString& generationId,
                          qint64 arrivalMs) {
    QPointer<QSslSocket> guard(socket);
    auto finish = [this, guard, path, answer, how, generationId] {
        // Done before the guard is checked: a client that lost its connection and asks again with
        // the same id gets a 409 with the status "completed".
        if (!generationId.isEmpty()) {
            m_generations.insert(generationId, QStringLiteral("completed"));
        }
        if (!guard) {
            return;
        }
        // Aborting without a write gives the client a closed connection and not a single byte of
        // an answer.
        if (how.mode == DevGatewayMisbehaviour::Mode::Drop) {
            guard->abort();
            return;
        }
        // The head promises the full length but only half the body follows, and the connection
        // stays open, so the client is left waiting until its own timeout.
        if (how.mode == DevGatewayMisbehaviour::Mode::StallBody) {
            guard->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                         QByteArray::number(answer.body.size()) + "\r\n\r\n" +
                         answer.body.left(answer.body.size() / 2));
            return;
        }
        respond(guard, path, answer);
    };
    // The time already spent counts towards the delay. With delayMs at 500, arrival at 1000 and
    // the clock at 1120, 500 - 120 = 380 ms remain; if rendering took 600 ms the result is -100
    // and the answer leaves at once.
    const qint64 remaining = how.delayMs - (m_clock.elapsed() - arrivalMs);
    if (remaining > 0) {
        // With the gateway as context the timer dies with it. A precise timer is used because a
        // coarse one may be off by a few percent of the delay.
        QTimer::singleShot(remaining, Qt::PreciseTimer, this, finish);
    } else {
        finish();
    }
}

// Needs a live socket, which callers ensure beforehand. Every answer sent here ends its
// connection.
void DevGateway::respond(QSslSocket* socket, const QByteArray&, const Answer& answer) {
    // Head and body written apart: joining them would copy a picture's answer once more.
    socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                  reasonPhrase(answer.status) + "\r\nContent-Type: " + answer.contentType +
                  "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                  "\r\nConnection: close\r\n\r\n");
    socket->write(answer.body);
    // Closes only after the bytes written above have gone out; abort would discard them.
    socket->disconnectFromHost();
}

// No value means the key is accepted. An empty key gives 401 and a wrong one 403, so a client can
// tell "enter a key" from "this key is refused".
std::optional<DevGateway::Answer> DevGateway::checkLicense(const QString& licenseKey) const {
    if (licenseKey.isEmpty()) {
        return Answer{401, "application/json",
                      errorBody("AI_LICENSE_REQUIRED", "An account key is required.")};
    }
    if (licenseKey != m_accountKey) {
        return Answer{403, "application/json",
                      errorBody("AI_LICENSE_INVALID", "The account key is not valid.")};
    }
    return std::nullopt;
}

// Checks the form first, then the account key, then the style and last the generation id; the
// first failure decides the answer. On success it fills *render and returns an empty answer, which
// dispatch ignores because the real one comes from the worker.
DevGateway::Answer DevGateway::generate(const DevGatewayRequest& request,
                                        std::optional<Render>* render) {
    const auto invalid = [](const QString& error) {
        return Answer{400, "application/json", errorBody("VALIDATION_ERROR", error)};
    };
    const ContentTypeInfo contentType =
        MultipartReader::parseContentType(headerValue(request.head, "Content-Type"));
    if (contentType.kind != ContentTypeInfo::Kind::Multipart) {
        return invalid(QStringLiteral("Expected multipart/form-data."));
    }
    QList<MultipartPart> parts;
    try {
        parts = MultipartReader::parse(request.body, contentType.boundary);
    } catch (const std::exception& e) {
        return invalid(QStringLiteral("Malformed multipart body: %1").arg(e.what()));
    }
    QStringList names;
    QHash<QString, QByteArray> values;
    // The hash would hide a repeated field by keeping its last value; the list of names keeps
    // both, so the comparison with the expected order refuses it.
    for (const MultipartPart& part : parts) {
        names.append(part.name.value_or(QString()));
        values.insert(part.name.value_or(QString()), part.data);
    }
    // The first field decides which of the two forms is meant. With no parts at all value(0) is
    // empty, and the request fails as a form with a built-in style.
    const bool byReference = names.value(0) == u"eventStyleRef";
    const QStringList expected =
        byReference
            ? QStringList{"eventStyleRef", "eventId",          "generationId",
                          "licenseKey",    "deviceIdentifier", "image"}
            : QStringList{"styleId", "generationId", "licenseKey", "deviceIdentifier", "image"};
    if (names != expected) {
        return invalid(QStringLiteral("Expected the fields %1 in this order, got %2.")
                           .arg(expected.join(u", "), names.join(u", ")));
    }
    // Searched for in the raw body, so the order of the headers, their spacing and the file name
    // must match byte for byte, which comparing the parsed parts would not show.
    const QByteArray imageHeaders = "Content-Disposition: form-data; name=\"image\"; "
                                    "filename=\"guest.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n";
    if (!request.body.contains(imageHeaders)) {
        return invalid(QStringLiteral("The image part must be guest.jpg of type image/jpeg."));
    }
    const auto text = [&](const char* name) { return QString::fromUtf8(values.value(name)); };
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex64.match(text("generationId")).hasMatch()) {
        return invalid(QStringLiteral("generationId must be 64 lower-case hexadecimal digits."));
    }
    if (text("deviceIdentifier").isEmpty() || text("deviceIdentifier").size() > 200) {
        return invalid(QStringLiteral("deviceIdentifier is required."));
    }
    if (values.value("image").isEmpty()) {
        return invalid(QStringLiteral("image is required."));
    }
    // Comes after the checks of the form, so a malformed request gets a 400 even when its key is
    // wrong too.
    if (auto refused = checkLicense(text("licenseKey"))) {
        return *refused;
    }
    QString look;
    if (byReference) {
        const QString reference = text("eventStyleRef");
        const auto found = m_registrations.constFind(reference);
        // A reference counts only together with the event it was registered for; with another
        // event it gets the same answer as an unknown one.
        if (found == m_registrations.constEnd() || found->eventId != text("eventId")) {
            return {404, "application/json",
                    errorBody("UNKNOWN_EVENT_STYLE",
                              QStringLiteral("Unknown event style: %1").arg(reference))};
        }
        look = found->styleLook;
    } else {
        look = text("styleId");
        if (!isKnownBuiltInStyle(look)) {
            return {
                400, "application/json",
                errorBody("UNKNOWN_AI_STYLE", QStringLiteral("Unknown AI style: %1").arg(look))};
        }
    }
    const QString id = text("generationId");
    // One id stands for one generation. A repeat is told how far the first one got, "processing"
    // or "completed", and no second render starts.
    if (m_generations.contains(id)) {
        Json body = Json::object();
        body["ok"] = false;
        body["code"] = "GENERATION_ALREADY_REQUESTED";
        body["error"] = "This generation was already requested.";
        body["generationId"] = jsonString(id);
        body["status"] = jsonString(m_generations.value(id));
        return {409, "application/json", dumpJson(body)};
    }
    // Taken before the worker starts, so a repeat that arrives while the picture is being rendered
    // already finds it.
    m_generations.insert(id, QStringLiteral("processing"));
    *render = Render{id, look, values.value("image")};
    return {};
}

// Validates the JSON strictly, down to the order of its keys, then stores the style under a
// reference that generate looks up later.
DevGateway::Answer DevGateway::registerStyle(const DevGatewayRequest& request) {
    const auto invalid = [](const QString& error) {
        return Answer{400, "application/json", errorBody("VALIDATION_ERROR", error)};
    };
    // Case and spaces do not matter: "Application/JSON; Charset=UTF-8" passes. The charset itself
    // must be given.
    if (headerValue(request.head, "Content-Type").toLower().replace(' ', "") !=
        "application/json;charset=utf-8") {
        return invalid(QStringLiteral("Expected application/json; charset=utf-8."));
    }
    Json body;
    try {
        // Decoding and parsing share the try block, so a failure in either becomes a 400 with its
        // reason.
        body = parseJson(Utf8::decode(request.body).toUtf8());
    } catch (const std::exception& e) {
        return invalid(QStringLiteral("The body is not UTF-8 JSON: %1").arg(e.what()));
    }
    if (!body.is_object()) {
        return invalid(QStringLiteral("The body must be a JSON object."));
    }
    QStringList keys;
    // Besides gathering the names, this makes sure every value is a string, which text() relies
    // on: get<std::string>() would throw for another type.
    for (const auto& [key, value] : body.items()) {
        keys.append(QString::fromStdString(key));
        if (!value.is_string()) {
            return invalid(QStringLiteral("%1 must be a string.").arg(keys.last()));
        }
    }
    const bool builtIn = body.contains("builtInStyleId");
    QStringList expected{"eventId", "localStyleId",    "title",
                         "origin",  "effectivePrompt", "deviceIdentifier"};
    // The optional key has a fixed place, between deviceIdentifier and licenseKey, so it must be
    // appended before the latter.
    if (builtIn) {
        expected.append(QStringLiteral("builtInStyleId"));
    }
    expected.append(QStringLiteral("licenseKey"));
    // Compares order as well as names, so it needs a Json type that keeps the keys as they were
    // sent; a sorted one would refuse each valid request.
    if (keys != expected) {
        return invalid(QStringLiteral("Expected the keys %1 in this order, got %2.")
                           .arg(expected.join(u", "), keys.join(u", ")));
    }
    const auto text = [&](const char* key) {
        return QString::fromStdString(body[key].get<std::string>());
    };
    // Two keys are left out on purpose of this loop: origin is checked against its two values
    // below, and an empty licenseKey must get a 401 from checkLicense, not a 400.
    for (const char* key :
         {"eventId", "localStyleId", "title", "effectivePrompt", "deviceIdentifier"}) {
        if (text(key).trimmed().isEmpty()) {
            return invalid(QStringLiteral("%1 is required.").arg(QLatin1String(key)));
        }
    }
    const QString origin = text("origin");
    if (origin != u"built-in" && origin != u"custom") {
        return invalid(QStringLiteral("origin must be built-in or custom."));
    }
    // Refuses both mismatches: origin "built-in" without the id, and origin "custom" with one.
    if ((origin == u"built-in") != builtIn) {
        return invalid(QStringLiteral("builtInStyleId goes with origin built-in, and only there."));
    }
    if (builtIn && !isKnownBuiltInStyle(text("builtInStyleId"))) {
        return invalid(QStringLiteral("Unknown AI style: %1").arg(text("builtInStyleId")));
    }
    const QString prompt = text("effectivePrompt");
    // Sizes count UTF-16 units, so a character outside the basic plane, such as most emoji, counts
    // as two. A prompt of exactly 4000 passes.
    if (prompt != prompt.trimmed() || prompt.size() > 4000 || text("title").size() > 120) {
        return invalid(QStringLiteral("The prompt must be trimmed and at most 4000 characters, "
                                      "the title at most 120."));
    }
    if (auto refused = checkLicense(text("licenseKey"))) {
        return *refused;
    }
    const QString eventId = text("eventId");
    const QString localStyleId = text("localStyleId");
    // Derived from the event and the local style alone, so registering the pair again gives the
    // same reference even with a new prompt. The separator keeps "a" with "bc" apart from "ab"
    // with "c". The result is 4 + 20 = 24 characters long.
    const QString reference =
        QStringLiteral("evs_") +
        QString::fromLatin1(QCryptographicHash::hash((eventId + u'|' + localStyleId).toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(20));
    // Creates the entry or finds the earlier one, whose prompt is then replaced and whose revision
    // rises by one. A render already under way keeps the look it was given.
    Registration& registration = m_registrations[reference];
    registration.eventId = eventId;
    registration.prompt = prompt;
    registration.styleLook = prompt;
    registration.revision += 1;

    Json answer = Json::object();
    answer["ok"] = true;
    answer["eventStyleRef"] = jsonString(reference);
    answer["revision"] = registration.revision;
    answer["promptHash"] = jsonString(aiPromptHash(prompt));
    return {200, "application/json", dumpJson(answer)};
}

} // namespace glimmora
