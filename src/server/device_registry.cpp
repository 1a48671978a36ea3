/*
 * Gives devices their ids and keeps one current WebSocket for each connected id. Admission ties a
 * client id to a device id, so a returning client gets the same one, while accept registers the
 * socket under the id in its request URL. Closing a socket can run its handlers at once and edit
 * the list, which is why the list is updated or emptied before sockets are closed.
 */
#include "server/device_registry.h"

#include "base/json_values.h"
#include "base/secure_random.h"
#include "base/signal_wait.h"
#include "event/event_folder_names.h"
#include "server/request_query.h"

#include <QDebug>
#include <QWebSocket>

namespace glimmora {

namespace {

constexpr quint16 normalClose = 1000;
// A device that vanished without answering the close handshake must not hold up the exit.
constexpr int closeHandshakeLimitMs = 3000;

} // namespace

// Trims first, so outer spaces vanish while inner ones become underscores: " ab c/1 " gives
// "ab_c_1". The result may be empty, which admit treats as no client id.
QString DeviceRegistry::sanitizeClientId(const QString& value) {
    QString cleaned = value.trimmed();
    for (QChar& c : cleaned) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        if (!allowed) {
            c = u'_';
        }
    }
    return cleaned.left(EventFolderNames::longestSubmissionId);
}

// An empty client id gets a fresh device id on each call, as there is nothing to recognise it by.
QString DeviceRegistry::admit(const QString& clientId) {
    QString deviceId;
    if (!clientId.isEmpty() && m_deviceIdByClientId.contains(clientId)) {
        deviceId = m_deviceIdByClientId.value(clientId);
    } else {
        deviceId = SecureRandom::urlSafeToken(12);
        if (!clientId.isEmpty()) {
            m_deviceIdByClientId.insert(clientId, deviceId);
        }
    }
    // A device admitted again keeps its old place in the order, and the check keeps the list free
    // of duplicates.
    if (!m_admittedDeviceIds.contains(deviceId)) {
        m_admittedDeviceIds.insert(deviceId);
        m_admissionOrder.append(deviceId);
    }
    // Forget the oldest admissions that never opened a socket.
    for (qsizetype i = 0;
         m_admittedDeviceIds.size() > admittedDeviceLimit && i < m_admissionOrder.size();) {
        const QString& oldest = m_admissionOrder.at(i);
        // Connected devices and the one just admitted are passed over, so the limit may stay
        // exceeded when no other is left. With a limit of 2 and A, B, C in order, A connected and
        // C new, A is skipped and B forgotten.
        if (socket(oldest) != nullptr || oldest == deviceId) {
            ++i;
            continue;
        }
        m_admittedDeviceIds.remove(oldest);
        m_deviceIdByClientId.removeIf([&](const auto& entry) { return entry.value() == oldest; });
        // Must come last, since oldest refers into this list. The index stays, because the next id
        // moves into its place.
        m_admissionOrder.removeAt(i);
    }
    return deviceId;
}

// Open sockets stay registered; only the admissions go, so a known client id gets a new device id
// next time.
void DeviceRegistry::clearIdentities() {
    m_admittedDeviceIds.clear();
    m_admissionOrder.clear();
    m_deviceIdByClientId.clear();
}

void DeviceRegistry::accept(QWebSocket* socket, const std::optional<QString>& eventId) {
    socket->setParent(this);
    // Devices send nothing the server reads; large frames are refused.
    socket->setMaxAllowedIncomingFrameSize(64 * 1024);
    socket->setMaxAllowedIncomingMessageSize(64 * 1024);
    const QString deviceId = QUrlQuery(socket->requestUrl())
                                 .queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded)
                                 .trimmed();
    // The older socket of the same device is closed only after the list is updated: its
    // close can report its end at once, which edits the list.
    QPointer<QWebSocket> replaced;
    bool registered = false;
    for (auto& [id, existing] : m_deviceSockets) {
        if (id == deviceId) {
            replaced = existing;
            existing = socket;
            registered = true;
            break;
        }
    }
    if (!registered) {
        m_deviceSockets.emplace_back(deviceId, socket);
    }
    // When the replaced socket reports its end, remove finds the new socket under the id and
    // leaves it alone.
    if (replaced && replaced != socket) {
        replaced->close(QWebSocketProtocol::CloseCode(normalClose),
                        QStringLiteral("Replaced by a new connection"));
    }
    // Deleted later, as the socket is still emitting this signal.
    connect(socket, &QWebSocket::disconnected, this, [this, deviceId, socket] {
        remove(deviceId, socket);
        socket->deleteLater();
    });
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    constexpr auto socketError = &QWebSocket::errorOccurred;
#else
    // Here the signal shares its name with a getter, so it has to be chosen by its parameter.
    constexpr auto socketError = qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
#endif
    // May fire as well as disconnected for one socket; the second remove then finds nothing and
    // emits nothing.
    connect(socket, socketError, this, [this, deviceId, socket] { remove(deviceId, socket); });

    Json connected = Json::object();
    connected["type"] = "connected";
    connected["deviceId"] = jsonString(deviceId);
    connected["eventId"] = jsonOptionalString(eventId);
    // Sent before the signals, so anything a listener sends to the device in reply follows this
    // greeting.
    socket->sendTextMessage(QString::fromUtf8(dumpJson(connected)));
    emit changed();
    // The local JSON object hides the signal of the same name, hence this->.
    emit this->connected(deviceId);
}

bool DeviceRegistry::isConnectedDevice(const QUrlQuery& query) const {
    const QString deviceId =
        RequestQuery::value(query, QStringLiteral("deviceId")).value_or(QString());
    return !deviceId.isEmpty() && socket(deviceId) != nullptr;
}

QWebSocket* DeviceRegistry::socket(const QString& deviceId) const {
    for (const auto& [id, socket] : m_deviceSockets) {
        if (id == deviceId) {
            return socket;
        }
    }
    return nullptr;
}

// Matches the socket as well as the id, so the late end of a replaced connection cannot unregister
// its successor. Null entries under the id are swept out too.
void DeviceRegistry::remove(const QString& deviceId, QWebSocket* socket) {
    const auto before = m_deviceSockets.size();
    std::erase_if(m_deviceSockets, [&](const auto& entry) {
        return entry.first == deviceId && (entry.second == socket || !entry.second);
    });
    if (m_deviceSockets.size() != before) {
        emit changed();
    }
}

void DeviceRegistry::broadcast(const QString& text) {
    for (const auto& [deviceId, socket] : m_deviceSockets) {
        if (socket) {
            socket->sendTextMessage(text);
        }
    }
}

// True means the text was handed to the socket, not that the device received it.
bool DeviceRegistry::send(const QString& deviceId, const QString& text) {
    QWebSocket* target = socket(deviceId);
    if (!target) {
        return false;
    }
    target->sendTextMessage(text);
    return true;
}

void DeviceRegistry::closeAll(const QString& reason) {
    // With the list emptied first, handlers run by close cannot change what this loop walks over,
    // and changed is emitted once for all.
    const auto sockets = std::exchange(m_deviceSockets, {});
    for (const auto& [deviceId, socket] : sockets) {
        if (socket) {
            socket->close(QWebSocketProtocol::CloseCode(normalClose), reason);
        }
    }
    emit changed();
}

QCoro::Task<> DeviceRegistry::closeAllAndWait() {
    const auto sockets = std::exchange(m_deviceSockets, {});
    emit changed();
    for (const auto& [deviceId, socket] : sockets) {
        if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
            socket->close(QWebSocketProtocol::CloseCode(normalClose),
                          QStringLiteral("SERVER_STOPPED"));
        }
    }
    // The closes run together; each waits for its own end, or is cut after the limit.
    for (const auto& [deviceId, socket] : sockets) {
        // Sockets that ended while an earlier one was waited for are skipped, as their signal will
        // not come again.
        if (!socket || socket->state() == QAbstractSocket::UnconnectedState) {
            continue;
        }
        // The disconnected handler schedules the socket's deletion, so it may be gone after the
        // wait.
        QPointer<QWebSocket> guarded = socket;
        co_await waitForSignal(guarded.data(), &QWebSocket::disconnected,
                               std::chrono::milliseconds(closeHandshakeLimitMs));
        if (guarded && guarded->state() != QAbstractSocket::UnconnectedState) {
            qDebug().noquote() << "Unable to close a device socket during shutdown:"
                               << "no answer to the close handshake";
            guarded->abort();
        }
    }
}

void DeviceRegistry::abortAll() {
    for (auto& [deviceId, socket] : m_deviceSockets) {
        if (socket) {
            socket->abort();
        }
    }
}

} // namespace glimmora
