#pragma once

#include "support/dev_gateway_fixture.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <utility>

namespace glimmora::test {

// What the server sends once a request's head has come: pieces one after another, each after
// its pause, and then the connection is closed or kept open in silence.
struct ScriptedAnswer {
    struct Piece {
        std::chrono::milliseconds pause{0};
        QByteArray bytes;
    };
    enum class End { Close, Hold };

    QList<Piece> pieces;
    End end = End::Close;
    // False: the connection is accepted but TLS never starts.
    bool tls = true;

    static QByteArray head(int status, const QList<std::pair<QByteArray, QByteArray>>& headers) {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\n";
        for (const auto& [name, value] : headers) {
            text += name + ": " + value + "\r\n";
        }
        return text + "\r\n";
    }

    // A whole answer in one piece, with its length declared.
    static ScriptedAnswer complete(int status, const QByteArray& body,
                                   QList<std::pair<QByteArray, QByteArray>> headers = {}) {
        headers.append({"Content-Length", QByteArray::number(body.size())});
        return {{{std::chrono::milliseconds(0), head(status, headers) + body}}, End::Hold};
    }
};

// An HTTPS server on a free loopback port with the build's certificate that gives every
// request the scripted answer, and counts what it saw.
class TlsAnswerServer : public QTcpServer {
public:
    // A broken client must fail its test rather than hang it.
    static constexpr std::chrono::seconds longestHold{60};

    bool start() {
        const QSslCertificate certificate(readCertificateFile(GLIMMORA_TEST_CERT), QSsl::Pem);
        const QSslKey key(readCertificateFile(GLIMMORA_TEST_KEY), QSsl::Ec, QSsl::Pem);
        if (certificate.isNull() || key.isNull()) {
            return false;
        }
        m_ssl = QSslConfiguration::defaultConfiguration();
        m_ssl.setLocalCertificate(certificate);
        m_ssl.setPrivateKey(key);
        m_ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        return listen(QHostAddress::LocalHost, 0);
    }

    void setAnswer(ScriptedAnswer answer) { m_answer = std::move(answer); }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
    }

    int requestCount() const { return m_requestCount; }
    const QByteArray& lastRequestHead() const { return m_lastRequestHead; }
    // Connections the other side has not closed yet.
    int openConnections() const { return m_openConnections; }

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        ++m_openConnections;
        connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
            --m_openConnections;
            socket->deleteLater();
        });
        QTimer::singleShot(longestHold, socket, [socket] { socket->abort(); });
        if (!m_answer.tls) {
            connect(socket, &QIODevice::readyRead, socket, [socket] { socket->readAll(); });
            return;
        }
        socket->setSslConfiguration(m_ssl);
        connect(socket, &QIODevice::readyRead, this, [this, socket] { readFrom(socket); });
        socket->startServerEncryption();
    }

private:
    void readFrom(QSslSocket* socket) {
        QByteArray received = socket->property("received").toByteArray() + socket->readAll();
        qsizetype end = received.indexOf("\r\n\r\n");
        while (end >= 0) {
            ++m_requestCount;
            m_lastRequestHead = received.left(end + 4);
            received.remove(0, end + 4);
            send(socket, m_answer, 0);
            end = received.indexOf("\r\n\r\n");
        }
        socket->setProperty("received", received);
    }

    static void send(QSslSocket* socket, const ScriptedAnswer& answer, qsizetype next) {
        if (next == answer.pieces.size()) {
            if (answer.end == ScriptedAnswer::End::Close) {
                socket->disconnectFromHost();
            }
            return;
        }
        const ScriptedAnswer::Piece& piece = answer.pieces[next];
        QTimer::singleShot(piece.pause, socket, [socket, answer, next] {
            if (socket->state() != QAbstractSocket::ConnectedState) {
                return;
            }
            socket->write(answer.pieces[next].bytes);
            send(socket, answer, next + 1);
        });
    }

    QSslConfiguration m_ssl;
    ScriptedAnswer m_answer;
    int m_requestCount = 0;
    QByteArray m_lastRequestHead;
    int m_openConnections = 0;
};

} // namespace glimmora::test
