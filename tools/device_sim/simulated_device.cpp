#include "simulated_device.h"

#include "http_connection.h"
#include "upload_form.h"

#include <QNetworkProxy>
#include <QWebSocket>

namespace glimmora {

namespace {

const QByteArray userAgent = QByteArrayLiteral("glimmora-device-sim");

} // namespace

// The options are held by reference and read again for each request, so they must outlive the
// device.
SimulatedDevice::SimulatedDevice(int index, const SimOptions& options, const QString& clientId,
                                 QObject* parent)
    : QObject(parent), m_index(index), m_options(options), m_clientId(clientId),
      m_http(new HttpConnection(options.host, options.port, options.authority().toUtf8(), this)) {
    connect(m_http, &HttpConnection::answered, this, &SimulatedDevice::httpAnswered);
    connect(m_http, &HttpConnection::failed, this, &SimulatedDevice::httpFailed);
}

void SimulatedDevice::start() {
    m_state = State::Joining;
    m_clock.start();
    m_http->send("GET", m_options.joinTarget(m_clientId), {{"User-Agent", userAgent}});
}

// Call this only after the join was admitted, since the target needs the device id from that
// answer, and not while isUploading() is true: a second call would restart the clock the first
// latency is measured with.
void SimulatedDevice::upload(const UploadForm& form) {
    m_uploading = true;
    m_clock.start();
    m_http->send("POST", m_options.uploadTarget(m_join.deviceId),
                 {{"User-Agent", userAgent}, {"Content-Type", form.contentType()}},
                 form.bodyPieces());
}

bool SimulatedDevice::leave() {
    if (m_socket == nullptr || m_state != State::Connected) {
        return false;
    }
    // The state changes before close(), so that socketEnded() takes the disconnect for a wanted
    // one and emits left() instead of a violation.
    m_state = State::Leaving;
    m_socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("Done"));
    return true;
}

void SimulatedDevice::abort() {
    m_state = State::Done;
    m_uploading = false;
    // Disconnecting comes before aborting, so that signals raised by the abort no longer reach
    // this object's handlers.
    m_http->disconnect(this);
    m_http->abort();
    if (m_socket != nullptr) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

double SimulatedDevice::elapsedMs() const {
    return double(m_clock.nsecsElapsed()) / 1e6;
}

void SimulatedDevice::httpAnswered(const HttpAnswer& answer) {
    if (m_state != State::Joining) {
        // The flag is cleared before the signal, so a slot may start the next upload at once; the
        // latency is computed before any slot runs.
        m_uploading = false;
        emit uploadAnswered(answer, elapsedMs());
        return;
    }
    m_joinStatus = answer.status;
    m_join = AnswerChecker::checkJoin(answer, m_options.linkEventId());
    // An answer that breaks the protocol counts as a violation and as a failed device; a
    // well-formed refusal is only a failed device.
    if (!m_join.problem.isEmpty()) {
        emit violation(m_join.problem);
        giveUp(QStringLiteral("could not join: the join answer broke the protocol"));
    } else if (!m_join.admitted) {
        giveUp(QStringLiteral("join refused: %1").arg(m_join.refusalReason));
    } else {
        openSocket();
    }
}

void SimulatedDevice::httpFailed(const QString& error) {
    if (m_state == State::Joining) {
        giveUp(QStringLiteral("could not join: %1").arg(error));
        return;
    }
    m_uploading = false;
    emit uploadFailed(error, elapsedMs());
}

void SimulatedDevice::openSocket() {
    m_state = State::Connecting;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &SimulatedDevice::socketMessage);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this,
            [this] { emit violation(QStringLiteral("device socket: unexpected binary message")); });
    connect(m_socket, &QWebSocket::disconnected, this, &SimulatedDevice::socketEnded);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    constexpr auto socketError = &QWebSocket::errorOccurred;
#else
    constexpr auto socketError = qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
#endif
    // A refused handshake may end without a disconnect.
    connect(m_socket, socketError, this, [this] {
        // After the connection is up, socketEnded() does the reporting. giveUp() cuts the socket's
        // signals, so a disconnect that follows this error is not reported a second time.
        if (m_state == State::Connecting) {
            giveUp(QStringLiteral("could not connect: %1").arg(m_socket->errorString()));
        }
    });
    m_socket->open(m_options.deviceSocketUrl(m_join.deviceId));
}

void SimulatedDevice::socketMessage(const QString& message) {
    if (m_state != State::Connecting) {
        const QString problem = AnswerChecker::describeLaterMessage(message);
        if (!problem.isEmpty()) {
            emit violation(problem);
        }
        return;
    }
    const QString problem = AnswerChecker::checkConnected(message, m_join.deviceId, m_join.eventId);
    if (!problem.isEmpty()) {
        emit violation(problem);
        giveUp(QStringLiteral("could not connect: the connected message broke the protocol"));
        return;
    }
    m_state = State::Connected;
    emit connected();
}

void SimulatedDevice::socketEnded() {
    switch (m_state) {
    case State::Connecting:
        // A normal close code without a reason explains nothing, so the socket's error text is
        // shown instead. Code 1008 with reason "expired" would print "1008 expired".
        giveUp(QStringLiteral("could not connect: device socket closed before \"connected\" (%1)")
                   .arg(m_socket->closeCode() != QWebSocketProtocol::CloseCodeNormal ||
                                !m_socket->closeReason().isEmpty()
                            ? QStringLiteral("%1 %2")
                                  .arg(int(m_socket->closeCode()))
                                  .arg(m_socket->closeReason())
                            : m_socket->errorString()));
        break;
    case State::Connected:
        m_state = State::Lost;
        emit violation(QStringLiteral("device socket closed by the server during the run (%1 %2)")
                           .arg(int(m_socket->closeCode()))
                           .arg(m_socket->closeReason()));
        emit socketLost();
        break;
    case State::Leaving:
        m_state = State::Done;
        emit left();
        break;
    default:
        break;
    }
}

// The state is final and the socket silenced before failed() goes out, so listeners see a finished
// device and no later socket event follows.
void SimulatedDevice::giveUp(const QString& reason) {
    m_state = State::Done;
    if (m_socket != nullptr) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit failed(reason);
}

} // namespace glimmora
