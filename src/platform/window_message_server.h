#pragma once

#include <QCoro/QCoroTask>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QLocalSocket;

namespace glimmora {

// The receiving end of a window's messages: one local-socket endpoint on which each connection
// carries one method name as a line and gets "true" back when the handler took it, nothing
// otherwise. Lines are bounded and slow senders are dropped, so a stray client cannot hold the
// window's event loop or memory.
class WindowMessageServer : public QObject {
    Q_OBJECT

public:
    // Whether the method was taken; a method the window does not know answers nothing.
    using Handler = std::function<bool(const QString& method)>;

    static constexpr qsizetype maxLineBytes = 256;
    static constexpr std::chrono::milliseconds readTimeout{2000};

    WindowMessageServer(QString endpointName, Handler handler, QObject* parent = nullptr);

    // False when the endpoint cannot be taken; an endpoint left behind by a crashed window is
    // taken over.
    bool listen();
    QString errorString() const { return m_server.errorString(); }

private:
    QCoro::Task<> serve(QLocalSocket* socket);

    QString m_endpointName;
    Handler m_handler;
    QLocalServer m_server;
};

} // namespace glimmora
