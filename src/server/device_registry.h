#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <utility>
#include <vector>

class QWebSocket;

namespace glimmora {

// The devices of the current session: the ids admitted by a join (by client id when the device
// gives one), and the socket each admitted device holds open, a newer socket replacing the older.
// Lives on the server's thread.
class DeviceRegistry : public QObject {
    Q_OBJECT

public:
    // Far above a venue's devices; only a client replaying joins reaches it.
    static constexpr int admittedDeviceLimit = 20000;

    using QObject::QObject;

    // Trimmed; characters other than ASCII letters, digits, "_" and "-" become "_"; at most 120.
    static QString sanitizeClientId(const QString& value);

    // The device id for a join: the one given to the same client id before, else a new one.
    QString admit(const QString& clientId);
    bool isAdmitted(const QString& deviceId) const {
        return m_admittedDeviceIds.contains(deviceId);
    }
    // Forgets every admission, so that only a new join admits a device.
    void clearIdentities();

    // Takes the socket of an admitted device (its id is in the socket's query) and tells the
    // device it is connected to the event.
    void accept(QWebSocket* socket, const std::optional<QString>& eventId);
    bool isConnectedDevice(const QUrlQuery& query) const;
    int count() const { return int(m_deviceSockets.size()); }

    void broadcast(const QString& text);
    // Sends to the device's socket; false when it holds none.
    bool send(const QString& deviceId, const QString& text);
    // Closes every socket with `reason` and forgets them.
    void closeAll(const QString& reason);
    // Closes every socket as the server stops and waits until each has ended, or cuts it off.
    QCoro::Task<> closeAllAndWait();
    // Cuts every socket off at once.
    void abortAll();

signals:
    // The number of connected devices may have changed.
    void changed();
    // A device's socket was accepted and told it is connected.
    void connected(const QString& deviceId);

private:
    void remove(const QString& deviceId, QWebSocket* socket);
    QWebSocket* socket(const QString& deviceId) const;

    QSet<QString> m_admittedDeviceIds;
    // Oldest first, so that replayed joins cannot grow the set without bound.
    QList<QString> m_admissionOrder;
    // In connection order.
    std::vector<std::pair<QString, QPointer<QWebSocket>>> m_deviceSockets;
    QHash<QString, QString> m_deviceIdByClientId;
};

} // namespace glimmora
