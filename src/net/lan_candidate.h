#pragma once

#include <QList>
#include <QString>

namespace glimmora {

// One address of a network interface, as the operating system lists it.
struct LanInterfaceAddress {
    QString text;
    bool isIPv4 = false;
    bool isLoopback = false;

    bool operator==(const LanInterfaceAddress&) const = default;
};

// A network interface with its addresses, in the operating system's order.
struct LanInterface {
    QString name;
    QList<LanInterfaceAddress> addresses;
    // Up and running: a phone can reach an address only on a connected interface.
    bool isUp = true;
    // The system reports the interface as virtual (a hypervisor's or container's switch).
    bool isVirtual = false;

    bool operator==(const LanInterface&) const = default;
};

// An IPv4 address that devices on the local network might reach the PC by.
struct LanCandidate {
    QString address;
    QString interfaceName;

    bool operator==(const LanCandidate&) const = default;
};

} // namespace glimmora
