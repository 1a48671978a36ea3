/*
 * Checks how LanAddress ranks a machine's network addresses and picks one. Small builders make
 * fake interfaces, so ranking is tested without depending on the real network. The tables first
 * pin down the two inputs to the ranking, the adapter score and the private-range check, and then
 * the order that results from combining them. Later tests cover the single chosen address and the
 * error raised when no candidate is left. Only the last test looks at the real system, and it
 * skips itself if there is nothing to check.
 */
#include "base/app_error.h"
#include "net/lan_address.h"

#include <QTest>

using namespace glimmora;

namespace {

// The values are positional: text, isIPv4, isLoopback. Both flags are bools, so reordering those
// members in the struct would still compile while changing what these builders mean.
LanInterfaceAddress ipv4(const QString& text) {
    return {text, true, false};
}
LanInterfaceAddress ipv6(const QString& text) {
    return {text, false, false};
}
// IPv4 is the default; a case such as ::1 has to pass false.
LanInterfaceAddress loopback(const QString& text, bool isIPv4 = true) {
    return {text, isIPv4, true};
}
// Leaves the last two members at their defaults. The expected orders below rely on those defaults
// meaning an interface that is up and not virtual.
LanInterface adapter(const QString& name, const QList<LanInterfaceAddress>& addresses) {
    return {name, addresses};
}
// The third value is the up state and the fourth the virtual flag, so this one is down but not
// virtual.
LanInterface downAdapter(const QString& name, const QList<LanInterfaceAddress>& addresses) {
    return {name, addresses, false, false};
}
LanInterface virtualAdapter(const QString& name, const QList<LanInterfaceAddress>& addresses) {
    return {name, addresses, true, true};
}

// "address (interface)" per candidate, so a failure shows the whole order.
QStringList describe(const QList<LanCandidate>& candidates) {
    QStringList lines;
    for (const LanCandidate& candidate : candidates) {
        lines << candidate.address + QStringLiteral(" (") + candidate.interfaceName +
                     QStringLiteral(")");
    }
    return lines;
}

} // namespace

class TestLanAddress : public QObject {
    Q_OBJECT

private slots:
    // Scores fall into four levels: 20 for Wi-Fi names, 10 for wired or LAN names, 0 for unknown
    // names and -10 for virtual, tunnel and similar names. Matching ignores case.
    void scoresAdapterNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("score");
        QTest::newRow("Wi-Fi") << "Wi-Fi" << 20;
        QTest::newRow("upper case") << "WI-FI 2" << 20;
        QTest::newRow("wifi without dash") << "MyWiFi" << 20;
        QTest::newRow("wlan") << "wlan0" << 20;
        // The letters "wlan" never stand together in this name, so only "lan" can match and the
        // score is 10 instead of 20.
        QTest::newRow("Wireless LAN is lan, not wlan") << "Wireless LAN adapter" << 10;
        QTest::newRow("Ethernet") << "Ethernet" << 10;
        // Scores are not added up: 10 for Ethernet and -10 for VPN would give 0, but the expected
        // result is -10. The unwanted words have to be tested before the wanted ones.
        QTest::newRow("Ethernet (VPN) is a VPN first") << "Ethernet (VPN)" << -10;
        QTest::newRow("Hyper-V virtual first") << "Hyper-V Virtual Ethernet Adapter" << -10;
        QTest::newRow("VirtualBox") << "VirtualBox Host-Only Network" << -10;
        QTest::newRow("VMware") << "VMware Network Adapter VMnet8" << -10;
        QTest::newRow("vbox") << "vboxnet0" << -10;
        QTest::newRow("tunnel") << "Teredo Tunneling Pseudo-Interface" << -10;
        QTest::newRow("Bluetooth") << "Bluetooth Network Connection" << -10;
        // "vEthernet" contains "Ethernet", so this name would earn 10 if the -10 words were not
        // tried first.
        QTest::newRow("WSL switch") << "vEthernet (WSL)" << -10;
        QTest::newRow("Hyper-V default switch") << "vEthernet (Default Switch)" << -10;
        QTest::newRow("loopback") << "Loopback Pseudo-Interface 1" << -10;
        QTest::newRow("Wi-Fi over VPN") << "Wi-Fi vpn" << -10;
        QTest::newRow("unknown") << "eth0" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void scoresAdapterNames() {
        QFETCH(QString, name);
        QFETCH(int, score);
        QCOMPARE(LanAddress::adapterScore(name), score);
    }

    void recognisesPrivateAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("isPrivate");
        QTest::newRow("10/8") << "10.0.0.1" << true;
        QTest::newRow("10/8 top") << "10.255.255.255" << true;
        // The 172 block is private only for second pieces 16 to 31, so both edges are tested from
        // each side: 15 and 32 fail, 16 and 31 pass.
        QTest::newRow("172.15 below range") << "172.15.0.4" << false;
        QTest::newRow("172.16 range start") << "172.16.0.4" << true;
        QTest::newRow("172.31 range end") << "172.31.255.1" << true;
        QTest::newRow("172.32 above range") << "172.32.0.4" << false;
        QTest::newRow("192.168") << "192.168.1.20" << true;
        QTest::newRow("192.169") << "192.169.1.20" << false;
        QTest::newRow("191.168") << "191.168.1.20" << false;
        QTest::newRow("public") << "8.8.8.8" << false;
        QTest::newRow("shared address space") << "100.64.0.1" << false;
        QTest::newRow("link-local") << "169.254.10.3" << false;
        QTest::newRow("loopback") << "127.0.0.1" << false;
        // Four pieces are required, but only the first two are read as numbers, so x and y do no
        // harm here.
        QTest::newRow("last pieces unread") << "192.168.x.y" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("three pieces") << "10.0.0" << false;
        QTest::newRow("five pieces") << "10.0.0.1.5" << false;
        QTest::newRow("first not a number") << "ten.0.0.1" << false;
        QTest::newRow("second not a number") << "172.x.0.1" << false;
        // The second piece must be a number even though a first piece of 10 already settles the
        // range.
        QTest::newRow("second empty") << "10..0.1" << false;
        // 0xa equals 10, so this row fails if the pieces are parsed with automatic base detection
        // instead of as decimal.
        QTest::newRow("hexadecimal first") << "0xa.0.0.1" << false;
        QTest::newRow("IPv6") << "fe80::1" << false;
        // Splitting at the dots gives four pieces here too, but the first is "::ffff:10", which is
        // not a number.
        QTest::newRow("IPv4-mapped IPv6") << "::ffff:10.0.0.1" << false;
    }
    void recognisesPrivateAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, isPrivate);
        QCOMPARE(LanAddress::isPrivateLan(address), isPrivate);
    }

    // The expected order has three keys: private addresses before public ones, then the higher
    // adapter score, then the order of the input. Addresses that cannot be candidates are dropped,
    // not ranked last.
    void ordersCandidates_data() {
        QTest::addColumn<QList<LanInterface>>("interfaces");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Wi-Fi beats VirtualBox")
            << QList{adapter("VirtualBox Host-Only Network", {ipv4("192.168.56.1")}),
                     adapter("Wi-Fi", {ipv4("192.168.1.20")})}
            << QStringList{"192.168.1.20 (Wi-Fi)", "192.168.56.1 (VirtualBox Host-Only Network)"};
        // Private wins with a score of -10 against 10, so the address range is compared before the
        // score.
        QTest::newRow("private Bluetooth beats public Ethernet")
            << QList{adapter("Ethernet", {ipv4("203.0.113.7")}),
                     adapter("Bluetooth Network Connection", {ipv4("10.0.0.5")})}
            << QStringList{"10.0.0.5 (Bluetooth Network Connection)", "203.0.113.7 (Ethernet)"};
        QTest::newRow("172.16 is private, 172.32 is not")
            << QList{adapter("Wi-Fi", {ipv4("172.32.0.4")}),
                     adapter("Ethernet", {ipv4("172.16.0.4")})}
            << QStringList{"172.16.0.4 (Ethernet)", "172.32.0.4 (Wi-Fi)"};
        QTest::newRow("VPN ranks below Wireless LAN")
            << QList{adapter("Ethernet (VPN)", {ipv4("10.8.0.2")}),
                     adapter("Wireless LAN adapter", {ipv4("192.168.1.30")})}
            << QStringList{"192.168.1.30 (Wireless LAN adapter)", "10.8.0.2 (Ethernet (VPN))"};
        // Both Ethernet adapters score 10 and both addresses are private, so the input order
        // decides and the sort must be stable. Wi-Fi comes last in the input but leads with 20.
        QTest::newRow("two Ethernet adapters keep their order")
            << QList{adapter("Ethernet 2", {ipv4("192.168.0.12")}),
                     adapter("Ethernet", {ipv4("10.1.1.1")}),
                     adapter("Wi-Fi", {ipv4("192.168.1.20")})}
            << QStringList{"192.168.1.20 (Wi-Fi)", "192.168.0.12 (Ethernet 2)",
                           "10.1.1.1 (Ethernet)"};
        QTest::newRow("addresses of one adapter keep their order")
            << QList{adapter("Ethernet", {ipv4("192.168.0.12"), ipv4("10.1.1.1")})}
            << QStringList{"192.168.0.12 (Ethernet)", "10.1.1.1 (Ethernet)"};
        QTest::newRow("link-local skipped even on the best adapter")
            << QList{adapter("Wi-Fi", {ipv4("169.254.10.3")}),
                     adapter("Ethernet", {ipv4("203.0.113.9")})}
            << QStringList{"203.0.113.9 (Ethernet)"};
        QTest::newRow("IPv6 and loopback skipped")
            << QList{adapter("Loopback Pseudo-Interface 1",
                             {loopback("127.0.0.1"), loopback("::1", false)}),
                     adapter("lo", {loopback("10.255.0.1")}),
                     adapter("Wi-Fi",
                             {ipv6("fe80::1c2b:3a4d"), ipv6("2001:db8::5"), ipv4("192.168.1.20")})}
            << QStringList{"192.168.1.20 (Wi-Fi)"};
        QTest::newRow("WSL switch ranks below the wired adapter")
            << QList{adapter("vEthernet (WSL)", {ipv4("172.24.160.1")}),
                     adapter("Ethernet", {ipv4("192.168.1.40")})}
            << QStringList{"192.168.1.40 (Ethernet)", "172.24.160.1 (vEthernet (WSL))"};
        // By name "Ethernet 3" would score 10 and come first. The virtual flag overrides that with
        // -10, which puts it below eth0 with its 0.
        QTest::newRow("a virtual interface scores -10 whatever its name")
            << QList{virtualAdapter("Ethernet 3", {ipv4("10.0.75.1")}),
                     adapter("Local Area Connection", {ipv4("10.0.0.8")}),
                     adapter("eth0", {ipv4("10.0.0.9")})}
            << QStringList{"10.0.0.8 (Local Area Connection)", "10.0.0.9 (eth0)",
                           "10.0.75.1 (Ethernet 3)"};
        QTest::newRow("an interface that is down is no candidate")
            << QList{downAdapter("Wi-Fi", {ipv4("192.168.1.20")}),
                     adapter("Ethernet", {ipv4("192.168.0.12")})}
            << QStringList{"192.168.0.12 (Ethernet)"};
        // The element type is written out because an empty brace list gives QList nothing to
        // deduce it from.
        QTest::newRow("no interfaces") << QList<LanInterface>{} << QStringList{};
    }
    void ordersCandidates() {
        QFETCH(QList<LanInterface>, interfaces);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(LanAddress::orderedCandidates(interfaces)), expected);
    }

    // Same input as the first ordering row, with the better adapter listed second, so returning
    // the first address found would fail.
    void choosesTheFirstCandidate() {
        const QList interfaces{adapter("VirtualBox Host-Only Network", {ipv4("192.168.56.1")}),
                               adapter("Wi-Fi", {ipv4("192.168.1.20")})};
        QCOMPARE(LanAddress::chooseAddress(interfaces), QStringLiteral("192.168.1.20"));
    }

    void failsWithoutCandidate_data() {
        QTest::addColumn<QList<LanInterface>>("interfaces");
        QTest::newRow("no interfaces") << QList<LanInterface>{};
        QTest::newRow("only link-local") << QList{adapter("Ethernet", {ipv4("169.254.10.3")})};
        // Both addresses are private and would otherwise qualify, so the down state alone rules
        // them out.
        QTest::newRow("only interfaces that are down")
            << QList{downAdapter("Ethernet", {ipv4("192.168.0.12")}),
                     downAdapter("Wi-Fi", {ipv4("10.0.0.5")})};
        QTest::newRow("only loopback and IPv6")
            << QList{adapter("Loopback Pseudo-Interface 1", {loopback("127.0.0.1")}),
                     adapter("Wi-Fi", {ipv6("fe80::1")})};
    }
    void failsWithoutCandidate() {
        QFETCH(QList<LanInterface>, interfaces);
        try {
            LanAddress::chooseAddress(interfaces);
            // Reached only if nothing was thrown. An exception of another type is not caught below
            // and also fails the test.
            QFAIL("an address was chosen");
        } catch (const AppError& error) {
            // The whole text is compared, prefix included, so any change to the wording must be
            // made here too.
            QCOMPARE(error.text(),
                     QStringLiteral("Exception: Could not find local network IP address"));
        }
    }

    // Reads only the system's interface list; nothing is sent.
    void marksSystemLoopbackAddresses() {
        bool found = false;
        for (const LanInterface& lan : LanAddress::systemInterfaces()) {
            for (const LanInterfaceAddress& address : lan.addresses) {
                if (address.text == QLatin1String("127.0.0.1")) {
                    found = true;
                    QVERIFY(address.isIPv4);
                    QVERIFY(address.isLoopback);
                }
            }
        }
        if (!found) {
            QSKIP("this system lists no 127.0.0.1");
        }
    }
};

// The main macro creates the application object without a GUI. The moc file has to be included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLanAddress)
#include "test_lan_address.moc"
