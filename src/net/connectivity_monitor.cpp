/*
 * Reduces Qt's reachability levels to offline, not offline or unknown, using one mapping for both
 * the direct query and the change signal.
 */
#include "net/connectivity_monitor.h"

#include <QNetworkInformation>

namespace glimmora {

namespace {

std::optional<bool> offlineFor(QNetworkInformation::Reachability reachability) {
    switch (reachability) {
    case QNetworkInformation::Reachability::Unknown:
        return std::nullopt;
    case QNetworkInformation::Reachability::Disconnected:
        return true;
    // A network that does not reach the internet still counts as connected.
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        return false;
    }
    return std::nullopt;
}

} // namespace

SystemConnectivityMonitor::SystemConnectivityMonitor(QObject* parent)
    : ConnectivityMonitor(parent) {
    // The backend must be loaded first, since instance() is null until then.
    if (!QNetworkInformation::loadDefaultBackend() || !QNetworkInformation::instance()) {
        return;
    }
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                // Emitted per reachability change, so a move from Site to Online reports false
                // again.
                emit offlineChanged(offlineFor(reachability));
            });
}

std::optional<bool> SystemConnectivityMonitor::offline() const {
    const QNetworkInformation* information = QNetworkInformation::instance();
    return information ? offlineFor(information->reachability()) : std::nullopt;
}

} // namespace glimmora
