/*
 * Turns the system's network interfaces into a ranked list of IPv4 addresses and returns the text
 * of the best one. systemInterfaces copies what Qt reports into plain structs, and chooseAddress
 * works on those structs alone, so the ranking can also be run on a list made by hand. Ranking
 * only orders: an address on a low-scoring interface stays in the list and is chosen when nothing
 * better exists. When no address is left, an AppError is raised instead of returning an empty
 * text. Nothing is kept between calls except the constant word table.
 */
#include "net/lan_address.h"

#include "base/app_error.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace glimmora {

namespace {

// The first row with a word contained in the lower-cased adapter name gives the score, so the
// words themselves must be lower case.
struct ScoreRow {
    QList<QLatin1String> words;
    int score;
};

// Checked in this order: "Ethernet (VPN)" is a VPN, "Wireless LAN" is not "wlan", and Windows'
// Hyper-V and WSL switches ("vEthernet (WSL)") are not the PC's Ethernet.
const QList<ScoreRow>& scoreRows() {
    // "WLAN" also contains "lan"; because the Wi-Fi row stands before the Ethernet row, it gets 20
    // and not 10.
    static const QList<ScoreRow> rows{
        {{QLatin1String("loopback"), QLatin1String("virtual"), QLatin1String("vpn"),
          QLatin1String("tunnel"), QLatin1String("hyper-v"), QLatin1String("vmware"),
          QLatin1String("vbox"), QLatin1String("bluetooth"), QLatin1String("vethernet")},
         -10},
        {{QLatin1String("wi-fi"), QLatin1String("wifi"), QLatin1String("wlan")}, 20},
        {{QLatin1String("ethernet"), QLatin1String("lan")}, 10},
    };
    return rows;
}

} // namespace

QString LanAddress::getLocalIpv4Address() {
    return chooseAddress(systemInterfaces());
}

QList<LanInterface> LanAddress::systemInterfaces() {
    QList<LanInterface> interfaces;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& system : all) {
        // On Windows the adapter names people know ("Wi-Fi") are the human-readable ones.
        LanInterface lan{system.humanReadableName(), {}};
        const QNetworkInterface::InterfaceFlags flags = system.flags();
        lan.isUp =
            flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
        lan.isVirtual = system.type() == QNetworkInterface::Virtual;
        // Loopback is judged by the interface as well as by the address, so an address outside
        // 127.x on the loopback interface is marked too.
        const bool loopbackInterface = flags.testFlag(QNetworkInterface::IsLoopBack);
        const QList<QNetworkAddressEntry> entries = system.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            const QHostAddress ip = entry.ip();
            lan.addresses.append({ip.toString(), ip.protocol() == QAbstractSocket::IPv4Protocol,
                                  loopbackInterface || ip.isLoopback()});
        }
        interfaces.append(lan);
    }
    return interfaces;
}

QString LanAddress::chooseAddress(const QList<LanInterface>& interfaces) {
    const QList<LanCandidate> candidates = orderedCandidates(interfaces);
    if (candidates.isEmpty()) {
        throw AppError::plain(QStringLiteral("Could not find local network IP address"));
    }
    return candidates.first().address;
}

QList<LanCandidate> LanAddress::orderedCandidates(const QList<LanInterface>& interfaces) {
    struct Ranked {
        LanCandidate candidate;
        bool isPrivate;
        int score;
    };
    std::vector<Ranked> ranked;
    for (const LanInterface& lan : interfaces) {
        // A disconnected adapter keeps its last address, which no phone can reach.
        if (!lan.isUp) {
            continue;
        }
        for (const LanInterfaceAddress& address : lan.addresses) {
            // 169.254.x is the link-local range, which a machine assigns to itself when it gets no
            // address from the network.
            if (address.isLoopback || !address.isIPv4 ||
                address.text.startsWith(QLatin1String("169.254."))) {
                continue;
            }
            ranked.push_back(
                {{address.text, lan.name}, isPrivateLan(address.text), interfaceScore(lan)});
        }
    }
    // Stable, so equal candidates keep the system's order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.isPrivate != b.isPrivate) {
            return a.isPrivate;
        }
        return a.score > b.score;
    });
    QList<LanCandidate> candidates;
    candidates.reserve(qsizetype(ranked.size()));
    for (const Ranked& entry : ranked) {
        candidates.append(entry.candidate);
    }
    return candidates;
}

int LanAddress::adapterScore(const QString& interfaceName) {
    const QString name = interfaceName.toLower();
    for (const ScoreRow& row : scoreRows()) {
        for (const QLatin1String& word : row.words) {
            if (name.contains(word)) {
                return row.score;
            }
        }
    }
    return 0;
}

// The system's flag wins over the name: a virtual interface called "Ethernet 2" gets -10, not 10.
int LanAddress::interfaceScore(const LanInterface& lan) {
    return lan.isVirtual ? -10 : adapterScore(lan.name);
}

bool LanAddress::isPrivateLan(const QString& address) {
    const QStringList pieces = address.split(QLatin1Char('.'));
    // IPv6 text such as "fe80::1" has no four dotted pieces and ends here.
    if (pieces.size() != 4) {
        return false;
    }
    bool firstRead = false;
    bool secondRead = false;
    const int first = pieces[0].toInt(&firstRead, 10);
    const int second = pieces[1].toInt(&secondRead, 10);
    if (!firstRead || !secondRead) {
        return false;
    }
    return first == 10 || (first == 172 && second >= 16 && second <= 31) ||
           (first == 192 && second == 168);
}

} // namespace glimmora
