#pragma once

#include <QObject>

#include <optional>

namespace glimmora {

// Whether the PC is offline, as far as the system can tell, and when that changes.
class ConnectivityMonitor : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // True when offline, false when some connection is up, nothing when unknown.
    virtual std::optional<bool> offline() const = 0;

signals:
    void offlineChanged(std::optional<bool> offline);
};

// The system's network information (Network Manager on Linux, the network list manager on
// Windows). Without a backend the state stays unknown and never changes.
class SystemConnectivityMonitor : public ConnectivityMonitor {
    Q_OBJECT

public:
    explicit SystemConnectivityMonitor(QObject* parent = nullptr);

    std::optional<bool> offline() const override;
};

} // namespace glimmora
