#pragma once

#include "net/lan_candidate.h"

#include <QList>
#include <QString>

namespace glimmora {

// Chooses the IPv4 address that the join link names the PC by.
class LanAddress {
public:
    // The chosen address among the system's interfaces; raises "Could not find local network IP
    // address" when there is none.
    static QString getLocalIpv4Address();

    // The system's interfaces as plain data, in the order the system lists them.
    static QList<LanInterface> systemInterfaces();

    // The first of orderedCandidates; raises as getLocalIpv4Address when there is none.
    static QString chooseAddress(const QList<LanInterface>& interfaces);

    // Usable IPv4 addresses of interfaces that are up, private ones first, then by
    // interfaceScore, otherwise in the order they were listed.
    static QList<LanCandidate> orderedCandidates(const QList<LanInterface>& interfaces);

    // -10 for virtual, tunnel and Bluetooth adapters, 20 for Wi-Fi, 10 for Ethernet, else 0.
    static int adapterScore(const QString& interfaceName);

    // adapterScore of the name, but -10 for an interface the system reports as virtual.
    static int interfaceScore(const LanInterface& lan);

    // 10.x, 172.16-31.x and 192.168.x; only the first two pieces are read.
    static bool isPrivateLan(const QString& address);
};

} // namespace glimmora
