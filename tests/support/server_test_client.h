#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStringList>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <memory>

namespace glimmora::test {

// The status is 0 when no HTTP answer came, as after a refused connection or a time-out.
struct HttpResult {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray cacheControl;
};

// Plays the companion app over loopback.
class ServerTestClient {
public:
    explicit ServerTestClient(int port) : m_port(port) {}

    // The path goes in last, so percent escapes in it, such as %20, are not taken for place
    // markers.
    QString url(const QString& pathAndQuery) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery);
    }

    HttpResult request(const QByteArray& method, const QString& pathAndQuery,
                       const QByteArray& body = {}) {
        QNetworkRequest request(QUrl(url(pathAndQuery)));
        // Redirects reach the test as they are: a 302 shows as status 302 and is not followed.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, method, body));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll(), reply->rawHeader("Content-Type"),
                reply->rawHeader("Cache-Control")};
    }

    HttpResult get(const QString& pathAndQuery) { return request("GET", pathAndQuery); }

    // Raw bytes in, everything the server sends until it closes or the wait ends.
    QByteArray raw(const QByteArray& bytes, int waitMs = 5000) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_port));
        if (!socket.waitForConnected(5000)) {
            return {};
        }
        socket.write(bytes);
        QByteArray answer;
        QEventLoop loop;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        loop.exec();
        answer += socket.readAll();
        return answer;
    }

    // One guest photo as the companion app posts it.
    HttpResult upload(const QString& token, const QString& deviceId, const QString& eventId,
                      const QString& name, const QString& message, const QByteArray& jpeg) {
        const QByteArray boundary = "----glimmora-test-client";
        const auto part = [&boundary](const char* field, const QString& value) {
            return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field +
                   "\"\r\n\r\n" + value.toUtf8() + "\r\n";
        };
        // The counter gives each upload of this client a new submissionId, road-1, road-2 and so
        // on, so no upload repeats an earlier one.
        QByteArray body = part("eventId", eventId) + part("name", name) + part("message", message) +
                          part("submissionId", QStringLiteral("road-%1").arg(++m_uploads));
        // A part opens with two dashes and the boundary; two more dashes after the last boundary
        // end the body.
        body += "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"p.jpg\"\r\n"
                "Content-Type: image/jpeg\r\n\r\n" +
                jpeg + "\r\n--" + boundary + "--\r\n";
        QNetworkRequest request(
            QUrl(url(QStringLiteral("/upload?token=%1&deviceId=%2").arg(token, deviceId))));
        request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
        std::unique_ptr<QNetworkReply> reply(m_network.post(request, body));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->readAll(),
                reply->rawHeader("Content-Type"),
                {}};
    }

private:
    int m_port;
    QNetworkAccessManager m_network;
    int m_uploads = 0;
};

// A device socket that records what the server says.
class TestDeviceSocket {
public:
    TestDeviceSocket(int port, const QString& token, const QString& deviceId) {
        // Connected before open so that the first message cannot be missed; the lambda holds this,
        // so the object must stay where it is.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& message) { messages.append(message); });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/device?token=%2&deviceId=%3")
                             .arg(port)
                             .arg(token, deviceId)));
    }

    // An open socket is not enough: the server's first message must have arrived too.
    bool waitConnected() {
        return QTest::qWaitFor(
            [&] {
                return socket.state() == QAbstractSocket::ConnectedState && !messages.isEmpty();
            },
            10000);
    }
    // A connection that was refused also ends in this state, so true does not prove it was ever
    // open.
    bool waitClosed() {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                               10000);
    }

    QWebSocket socket;
    QStringList messages;
};

} // namespace glimmora::test
