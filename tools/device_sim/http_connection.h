#pragma once

#include "http_answer.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <utility>

class QTcpSocket;

namespace glimmora {

// One keep-alive HTTP/1.1 connection of a device, one request at a time, like a phone's own
// client. The body is written piece by piece as the socket drains, so that many large uploads
// never sit in memory twice. Reconnects when the server closed the connection.
class HttpConnection : public QObject {
    Q_OBJECT

public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    static constexpr qint64 largestAnswerBytes = 64 * 1024 * 1024;
    static constexpr qint64 largestHeadBytes = 64 * 1024;

    HttpConnection(const QString& host, quint16 port, const QByteArray& hostHeader,
                   QObject* parent = nullptr);

    void send(const QByteArray& method, const QByteArray& target, const Headers& headers,
              const QList<QByteArray>& body = {});
    bool isBusy() const { return m_busy; }
    // Drops the connection and any request in flight without a signal.
    void abort();

signals:
    void answered(const glimmora::HttpAnswer& answer);
    void failed(const QString& error);

private:
    enum class Framing { Length, Chunked, UntilClose };

    void startRequest();
    void openSocket();
    void dropSocket();
    void writeMore();
    void readAnswer();
    bool readHead();
    void connectionLost(QTcpSocket* socket);
    void complete(const QByteArray& body);
    void fail(const QString& error);

    QString m_host;
    quint16 m_port;
    QByteArray m_hostHeader;
    QTcpSocket* m_socket = nullptr;

    QByteArray m_requestHead;
    QList<QByteArray> m_body;
    qsizetype m_piece = 0;
    qsizetype m_offset = 0;
    bool m_headWritten = false;
    bool m_busy = false;
    bool m_reused = false;
    bool m_retried = false;

    QByteArray m_in;
    qint64 m_answerBytes = 0;
    bool m_headRead = false;
    HttpAnswer m_answer;
    Framing m_framing = Framing::UntilClose;
    qint64 m_length = 0;
    bool m_closeAfter = false;
};

} // namespace glimmora
