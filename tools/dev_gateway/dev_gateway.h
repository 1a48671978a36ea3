#pragma once

#include "dev_gateway_misbehaviour.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class QSslServer;
class QSslSocket;

namespace glimmora {

// One request as the gateway received it, for tests that check bytes on the wire.
struct DevGatewayRequest {
    QByteArray method;
    QByteArray path;
    QByteArray head;
    QByteArray body;
};

// A stand-in for the AI generation gateway on 127.0.0.1 over HTTPS: honours POST /generate
// and POST /internal/event-styles/register, validates every field, answers generations with a
// visibly restyled picture, and misbehaves on request. For development and tests only.
class DevGateway : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype maxHeadBytes = 64 * 1024;
    static constexpr qsizetype maxBodyBytes = 32 * 1024 * 1024;

    DevGateway(QSslCertificate certificate, QSslKey key, QString accountKey,
               QObject* parent = nullptr);
    ~DevGateway() override;

    // Loopback only; 0 picks a free port. False when the port cannot be bound.
    bool listen(quint16 port);
    quint16 port() const;

    void setMisbehaviour(const DevGatewayMisbehaviour& misbehaviour);
    // TLS connections accepted so far.
    int connectionCount() const { return m_connectionCount; }
    // The last request to a path, whole.
    std::optional<DevGatewayRequest> lastRequest(const QByteArray& path) const;
    int requestCount(const QByteArray& path) const { return m_requestCounts.value(path); }

signals:
    void requestReceived(const QByteArray& method, const QByteArray& path);

private:
    struct Answer {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
    };

    void accept();
    void readFrom(QSslSocket* socket);
    // A generation's picture, made on the thread pool.
    struct Render {
        QString generationId;
        QString look;
        QByteArray image;
    };

    void dispatch(QSslSocket* socket, DevGatewayRequest request, qint64 arrivalMs);
    // Answers once the misbehaviour's delay, counted from when the whole request was in, has
    // passed.
    void complete(QSslSocket* socket, const QByteArray& path, const Answer& answer,
                  const DevGatewayMisbehaviour& how, const QString& generationId, qint64 arrivalMs);
    void respond(QSslSocket* socket, const QByteArray& path, const Answer& answer);
    Answer generate(const DevGatewayRequest& request, std::optional<Render>* render);
    Answer registerStyle(const DevGatewayRequest& request);
    std::optional<Answer> checkLicense(const QString& licenseKey) const;
    bool misbehavesFor(const QByteArray& path);

    QSslServer* m_server;
    QElapsedTimer m_clock;
    QString m_accountKey;
    DevGatewayMisbehaviour m_misbehaviour;
    int m_matchingRequests = 0;
    int m_connectionCount = 0;
    QHash<QByteArray, DevGatewayRequest> m_lastRequests;
    QHash<QByteArray, int> m_requestCounts;
    // generation id → "processing" or "completed".
    QHash<QString, QString> m_generations;
    struct Registration {
        QString eventId;
        QString prompt;
        QString styleLook;
        qint64 revision = 0;
    };
    // event style reference → what was registered under it.
    QHash<QString, Registration> m_registrations;
};

} // namespace glimmora
