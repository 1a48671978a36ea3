// A guest in a real browser (Chromium, Firefox or WebKitGTK, GLIMMORA_BROWSER_ENGINE; played by
// guest_page_driver.mjs) uses the page that the join link opens: against a server in this process
// on loopback, and against glimmora-host in a network namespace of its own on a LAN address,
// which the test kills, restarts, slows and cuts off.

#include "ai/ai_template_library.h"
#include "base/app_paths.h"
#include "base/json_values.h"
#include "event/event_files.h"
#include "livewall/live_wall_photo_scan.h"
#include "server/local_event_server.h"
#include "server/upload_pipeline.h"
#include "support/dev_gateway_fixture.h"
#include "support/picture_comparison.h"
#include "support/screenshots.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <functional>

using namespace glimmora;

namespace {

// Passes bytes both ways between the browser and the server. It can hold the browser's uplink to
// a rate, and once cut the connection that carries the first upload in the middle of the
// server's answer, as a Wi-Fi drop would: the photo is stored, but the browser sees the send
// fail.
class TestProxy : public QObject {
public:
    struct Options {
        // Cuts once in the proxy's lifetime, so the page's next attempt goes through.
        bool cutFirstUpload = false;
        qint64 uplinkBytesPerSecond = 0;
    };

    // Listens on a free port and remembers it, because comeBack() must open the same one: the
    // page's link already names it.
    TestProxy(quint16 target, Options options) : m_target(target), m_options(options) {
        m_listener.listen(QHostAddress::LocalHost, 0);
        m_port = m_listener.serverPort();
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* browser = m_listener.nextPendingConnection()) {
                pair(browser);
            }
        });
        // 20 ms make 50 ticks a second, which is the 50 that pace() divides the rate by. Change
        // both together.
        m_pacer.setInterval(20);
        connect(&m_pacer, &QTimer::timeout, this, [this] { pace(); });
        m_pacer.start();
    }
    quint16 port() const { return m_port; }
    bool cut() const { return m_cut; }
    // 0: as fast as the loopback goes.
    void setUplinkRate(qint64 bytesPerSecond) {
        m_options.uplinkBytesPerSecond = bytesPerSecond;
        // While a rate was set, the readyRead handler left the bytes in the browser's socket, and
        // they raise no signal again. Moving them at once saves waiting for the next tick.
        pace();
    }

    // The venue's Wi-Fi goes: every connection drops and new ones are refused.
    void goDown() {
        m_listener.close();
        // The search goes down the whole tree, and server sockets are children of browser sockets,
        // so both sides are aborted. A browser socket is deleted later from the event loop, so the
        // pointers in this list stay valid during the loop.
        for (QTcpSocket* browser : m_listener.findChildren<QTcpSocket*>()) {
            browser->abort();
        }
    }
    // Returns false if something else took the port in the meantime. Connections dropped by
    // goDown() do not come back; the page must open new ones.
    bool comeBack() { return m_listener.listen(QHostAddress::LocalHost, m_port); }

private:
    // Sockets delete themselves when a connection ends, so they are held by QPointer, and pace()
    // drops an entry once either side is gone.
    struct Uplink {
        QPointer<QTcpSocket> browser;
        QPointer<QTcpSocket> server;
        // Shared by the copies of this struct, so that a mark set in forward() is seen where the
        // server's answer arrives.
        std::shared_ptr<bool> uploading;
    };

    // Moves the browser's bytes on, a rate's share at a time; what waits stays in the browser's
    // socket, so that its progress shows what really went.
    void pace() {
        // The rate holds for each connection by itself. At 150 KiB/s a tick moves at most 153600 /
        // 50 = 3072 bytes per connection. A rate of 0 moves whatever is waiting.
        const qint64 rate = m_options.uplinkBytesPerSecond;
        for (const Uplink& link : m_uplinks) {
            if (link.browser && link.server && link.browser->isOpen() && link.server->isOpen()) {
                forward(link, rate == 0 ? link.browser->bytesAvailable() : rate / 50);
            }
        }
        m_uplinks.removeIf([](const Uplink& link) { return !link.browser || !link.server; });
    }

    // Passes on at most `most` bytes and marks the connection when an upload's request line goes
    // by. The cut itself waits for the server's answer, because by then the server has dealt with
    // the photo.
    void forward(const Uplink& link, qint64 most) {
        const QByteArray bytes = link.browser->read(most);
        if (m_options.cutFirstUpload && !m_cut && bytes.contains("POST /upload")) {
            *link.uploading = true;
        }
        link.server->write(bytes);
    }

    void pair(QTcpSocket* browser) {
        browser->setParent(&m_listener);
        // Without a limit Qt would take in the whole upload at once, and the browser's progress
        // would jump to the end. With 64 KiB the socket stops reading when full, and TCP holds the
        // browser back.
        browser->setReadBufferSize(64 * 1024);
        // As a child of the browser's socket, it is deleted with it.
        auto* server = new QTcpSocket(browser);
        auto uploading = std::make_shared<bool>(false);
        server->connectToHost(QHostAddress::LocalHost, m_target);
        const Uplink link{browser, server, uploading};
        m_uplinks.append(link);
        connect(browser, &QTcpSocket::readyRead, server, [=, this] {
            // With a rate set, the bytes are left to the timer; forwarding them here as well would
            // go past the limit.
            if (m_options.uplinkBytesPerSecond == 0 && server->isOpen()) {
                forward(link, browser->bytesAvailable());
            }
        });
        connect(server, &QTcpSocket::readyRead, browser, [=, this] {
            const QByteArray bytes = server->readAll();
            if (*uploading && !m_cut) {
                // Set before the sockets are touched, so that no other connection is cut as well.
                m_cut = true;
                // Twelve bytes are "HTTP/1.1 200", the status line as far as the code: the answer
                // has begun, but the browser gets neither its headers nor its body.
                browser->write(bytes.left(12));
                // abort() throws away what is still unsent, so the twelve bytes must leave first.
                browser->waitForBytesWritten(1000);
                browser->abort();
                server->abort();
                return;
            }
            browser->write(bytes);
        });
        // The end of one side ends the other. disconnectFromHost() still sends what was already
        // written, so the last bytes of an answer are not lost.
        connect(server, &QTcpSocket::disconnected, browser, &QTcpSocket::disconnectFromHost);
        connect(browser, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        connect(browser, &QTcpSocket::disconnected, browser, &QObject::deleteLater);
    }

    quint16 m_target;
    Options m_options;
    quint16 m_port = 0;
    QTcpServer m_listener;
    QTimer m_pacer;
    QList<Uplink> m_uplinks;
    bool m_cut = false;
};

// Paints 40 coloured bars over a base colour, so that photos with different colours differ in
// their bytes.
QString writePhoto(const QString& folder, const QString& name, QColor colour) {
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    for (int i = 0; i < 40; ++i) {
        // The remainder keeps the bars inside the picture's height: the top is at most 1099 and
        // the bar 100 high, within 1200. For example, i = 12 gives 1164 % 1100 = 64.
        painter.fillRect(i * 40, (i * 97) % 1100, 200, 100,
                         QColor::fromHsv((i * 37) % 360, 200, 220));
    }
    painter.end();
    const QString path = QDir(folder).filePath(name);
    image.save(path, "JPEG", 95);
    return path;
}

// A noisy picture compresses badly, so that a few of them make uploads of real phone sizes.
QString writeNoisyPhoto(const QString& path, int width, int height, int quality) {
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same noise on each run, so upload sizes and timings stay
    // comparable.
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The top byte is set to ff, as the RGB32 format expects; the random number fills the
            // three colour bytes.
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
    }
    image.save(path, "JPEG", quality);
    return path;
}

QString engine() {
    return qEnvironmentVariableIsSet("GLIMMORA_BROWSER_ENGINE")
               ? qEnvironmentVariable("GLIMMORA_BROWSER_ENGINE")
               : QStringLiteral("chromium");
}

// A name other than firefox or webkit gets Chromium's program.
QString engineProgram() {
    const QString name = engine();
    return name == u"firefox"  ? QStringLiteral(GLIMMORA_FIREFOX)
           : name == u"webkit" ? QStringLiteral(GLIMMORA_WEBKIT_DRIVER)
                               : QStringLiteral(GLIMMORA_CHROMIUM);
}

// True when the program ended by itself with code 0 within 20 seconds. One that cannot be started,
// crashes or takes longer counts as failed.
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Two network namespaces joined by a veth pair, the host's at 10.77.0.1 and the browser's at
// 10.77.0.2, so that the page is opened on a plain LAN address (not a secure context) and the
// test can slow or cut the link. Nothing leaves them. Where namespaces are not allowed, `up()`
// is false and the scenarios use loopback.
class NetworkLab {
public:
    // drive() compares a link's host with this address to decide where the browser runs.
    static constexpr const char* hostAddress = "10.77.0.1";

    NetworkLab() {
        // The process id keeps parallel runs apart and tells removeLeftovers() whose namespaces
        // they are. The name also serves as the interface name, which Linux limits to 15
        // characters: three letters and a seven-digit id make 10.
        const QString id = QString::number(QCoreApplication::applicationPid());
        m_host = QStringLiteral("gqh") + id;
        m_browser = QStringLiteral("gqb") + id;
        removeLeftovers();
        // Stops at the first command that fails. Each end of the pair is moved before it gets its
        // address, since moving an interface to another namespace drops the addresses it had. The
        // loopback of a new namespace is down, so it is brought up too.
        m_up = ip({"netns", "add", m_host}) && ip({"netns", "add", m_browser}) &&
               ip({"link", "add", m_host, "type", "veth", "peer", "name", m_browser}) &&
               ip({"link", "set", m_host, "netns", m_host}) &&
               ip({"link", "set", m_browser, "netns", m_browser}) &&
               ip({"-n", m_host, "addr", "add", "10.77.0.1/24", "dev", m_host}) &&
               ip({"-n", m_browser, "addr", "add", "10.77.0.2/24", "dev", m_browser}) &&
               ip({"-n", m_host, "link", "set", m_host, "up"}) &&
               ip({"-n", m_browser, "link", "set", m_browser, "up"}) &&
               ip({"-n", m_host, "link", "set", "lo", "up"}) &&
               ip({"-n", m_browser, "link", "set", "lo", "up"});
        if (!m_up) {
            // A failure halfway may leave one or both namespaces behind, so they are removed here
            // as well.
            tearDown();
        }
    }
    ~NetworkLab() { tearDown(); }
    NetworkLab(const NetworkLab&) = delete;
    NetworkLab& operator=(const NetworkLab&) = delete;

    bool up() const { return m_up; }
    // The command, run inside the host's or the browser's namespace.
    QStringList inHost(const QStringList& command) const { return inside(m_host, command); }
    QStringList inBrowser(const QStringList& command) const { return inside(m_browser, command); }

    // The browser's uplink held to a phone's on a busy Wi-Fi, or let go.
    bool throttle(bool on) {
        // Removing the rule fails when none is set, whereas "replace" below works with or without
        // an earlier one.
        if (!on) {
            return run(QStringLiteral("ip"),
                       inBrowser({"tc", "qdisc", "del", "dev", m_browser, "root"}));
        }
        // The rule sits on the browser's interface and so slows what the browser sends, about 500
        // kB a second; answers from the host come at full speed.
        return run(QStringLiteral("ip"),
                   inBrowser({"tc", "qdisc", "replace", "dev", m_browser, "root", "tbf", "rate",
                              "4mbit", "burst", "16kb", "latency", "100ms"}));
    }
    // The Wi-Fi goes or comes back.
    bool setLink(bool on) {
        // Takes down the browser's end alone. Its IPv4 address stays, so bringing the interface up
        // is enough to restore the link.
        return ip({"-n", m_browser, "link", "set", m_browser, on ? "up" : "down"});
    }

private:
    static bool ip(const QStringList& arguments) { return run(QStringLiteral("ip"), arguments); }
    // Builds the arguments for `ip` without the program's name, which callers add: run() gets it
    // as the program, drive() prepends it.
    static QStringList inside(const QString& space, const QStringList& command) {
        return QStringList{QStringLiteral("netns"), QStringLiteral("exec"), space} + command;
    }

    // Deleting a namespace also deletes the interface inside it. Errors are ignored, since after a
    // failed setup there may be nothing to delete.
    void tearDown() {
        ip({"netns", "del", m_host});
        ip({"netns", "del", m_browser});
    }

    // Namespaces that an earlier run of this test left when it was killed.
    static void removeLeftovers() {
        QProcess list;
        list.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")});
        list.waitForFinished(10000);
        // Captures the process id in the name: "gqh4711" belongs to process 4711. A namespace
        // whose process still appears in /proc belongs to a run that is going on and is kept.
        static const QRegularExpression ours(QStringLiteral(R"(^gq[hb](\d+)\b)"));
        for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split('\n')) {
            const QRegularExpressionMatch match = ours.match(line);
            if (match.hasMatch() &&
                !QFileInfo::exists(QStringLiteral("/proc/") + match.captured(1))) {
                // `ip` may print more after the name, such as an id in brackets, so the first word
                // is taken.
                ip({"netns", "del", line.split(' ').first()});
            }
        }
    }

    QString m_host;
    QString m_browser;
    bool m_up = false;
};

// glimmora-host serving an event folder, inside the lab's host namespace when there is one.
class HostProcess {
public:
    HostProcess() {
        // Collects the host's error output as it arrives, because uploads() counts requests in it.
        // It arrives while the event loop runs, so a test must let the loop run before it reads
        // the count.
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { m_log += m_process.readAllStandardError(); });
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Starts the program and waits for the first line it prints, which is the join link. False
    // means that it did not start, printed nothing within 20 seconds or gave no valid link.
    bool start(const NetworkLab& lab, const QString& folder) {
        const QString host = QStringLiteral(GLIMMORA_HOST_PROGRAM);
        if (lab.up()) {
            // Inside its own namespace the host can keep its default port, since no other program
            // listens there.
            m_process.start(QStringLiteral("ip"), lab.inHost({host, folder}));
        } else {
            // On loopback the port may be taken, so a listener asks the system for a free one and
            // lets go of it before the host starts.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            const QString port = QString::number(probe.serverPort());
            probe.close();
            m_process.start(host, {folder, QStringLiteral("--port"), port});
        }
        if (!m_process.waitForStarted(10000) ||
            !QTest::qWaitFor([this] { return m_process.canReadLine(); }, 20000)) {
            return false;
        }
        QUrl url(QString::fromUtf8(m_process.readLine()).trimmed());
        // The printed link may name an address that the browser cannot reach, so the host part is
        // replaced; port, path and query stay.
        url.setHost(lab.up() ? QString::fromLatin1(NetworkLab::hostAddress)
                             : QStringLiteral("127.0.0.1"));
        m_link = url.toString();
        return url.isValid();
    }
    // As a crash or a power cut would end it.
    void kill() {
        // `ip netns exec` turns into the command it runs, so the signal hits the host itself.
        // Waiting makes sure it is gone before another one serves the same folder.
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    ~HostProcess() {
        // Asks the program to end first and kills it if it has not done so after 5 seconds. After
        // kill() there is nothing left to do.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                kill();
            }
        }
    }
    QString link() const { return m_link; }
    qsizetype uploads() const { return m_log.count("POST /upload"); }

private:
    QProcess m_process;
    QString m_link;
    QByteArray m_log;
};

// Compares a screenshot that the driver saved with its reference, within the tolerance that
// text rendering needs. The references are Chromium's; other engines draw text their own way.
QString goldenFailure(const QString& name) {
    if (engine() != u"chromium") {
        return {};
    }
    const QString file = QStringLiteral("guest_page_chromium_") + name + QStringLiteral(".png");
    const QImage shot(QDir(test::screenshotFolder()).filePath(file));
    if (shot.isNull()) {
        return QStringLiteral("no screenshot ") + file;
    }
    // Halving the picture averages neighbouring pixels, which softens small differences in how the
    // edges of letters are drawn.
    const QImage small =
        shot.scaled(shot.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return test::checkGolden(small, QStringLiteral(GLIMMORA_GUEST_PAGE_GOLDEN),
                             QStringLiteral("guest_page_") + name)
        .failure;
}

// The markup in the message must come back as typed. With the second line the stored text is
// "Happy <b>spring</b>", a line feed and "& all".
constexpr const char* guestMessage = "Happy <b>spring</b>";
constexpr const char* guestMessageEnd = "& all";

} // namespace

class TestGuestPageBrowser : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Stays null in the tests that run glimmora-host in a process of its own.
    std::unique_ptr<LocalEventServer> m_server;
    // One lab serves the whole run, so a test that slows the link must let it go again before the
    // next one.
    std::unique_ptr<NetworkLab> m_lab;
    QString m_folder;
    test::DevGatewayFixture m_gateway;

    EventModel makeEvent(bool collectPhoneNumber) {
        // The client name holds & and < so that a page which treated it as HTML would show
        // something else.
        const EventModel event = EventFiles::createEvent({.clientName = "Acme & <Sons>",
                                                          .collectPhoneNumber = collectPhoneNumber,
                                                          .eventDate = DateTime::nowLocal(),
                                                          .eventName = "Spring Gala",
                                                          .saveLocation = m_dir->path()});
        m_folder = event.eventFolderPath();
        return event;
    }

    // Starts the server in this process on a free port. The gateway is set up before the event,
    // and left out when no credentials are given.
    void serve(bool collectPhoneNumber, const EventAiSettings& ai = {},
               std::shared_ptr<AiGatewayCredentialProvider> credentials = {}) {
        const EventModel event = makeEvent(collectPhoneNumber);
        m_server = std::make_unique<LocalEventServer>(0);
        if (credentials) {
            m_server->configureAiGateway(m_gateway.client(), credentials);
        }
        m_server->configureEvent({.eventId = event.eventId(),
                                  .eventName = event.eventName(),
                                  .clientName = event.clientName(),
                                  .eventFolderPath = m_folder,
                                  .collectPhoneNumber = collectPhoneNumber,
                                  .isActive = true,
                                  .ai = ai});
        test::wait(m_server->start());
    }

    QString link(quint16 port = 0) const {
        QUrl url(m_server->joinUrlFor(QStringLiteral("127.0.0.1")));
        // A port given here is a TestProxy's, which sends the page through the proxy; 0 keeps the
        // server's own.
        if (port != 0) {
            url.setPort(port);
        }
        return url.toString();
    }

    QStringList photos(int count) const {
        QStringList paths;
        // Three colours make up to three photos distinct. twoPhotosLandInThePhotosFolder() relies
        // on that to tell by the bytes which photos were stored.
        const QColor colours[] = {QColor(40, 90, 160), QColor(170, 60, 40), QColor(60, 150, 70)};
        for (int i = 0; i < count; ++i) {
            paths << writePhoto(m_dir->path(), QStringLiteral("pick%1.jpg").arg(i), colours[i % 3]);
        }
        return paths;
    }

    // Photos of a few megabytes, each its own file.
    QStringList largePhotos(int count, int width, int height, int quality) const {
        const QString first =
            writeNoisyPhoto(m_dir->filePath(QStringLiteral("large0.jpg")), width, height, quality);
        QStringList paths{first};
        for (int i = 1; i < count; ++i) {
            const QString path = m_dir->filePath(QStringLiteral("large%1.jpg").arg(i));
            // Copying is much quicker than drawing the noise again. The copies have equal bytes,
            // so the tests tell the photos apart by submission id and not by content.
            QFile::copy(first, path);
            paths << path;
        }
        return paths;
    }

    // Runs one scenario of the driver; `onStop` acts on each point where the guest waits and
    // may answer it.
    Json drive(const QString& scenario, const QString& url, const QStringList& photoPaths = {},
               const std::function<Json(const QString&)>& onStop = {}, Json extra = {}) {
        // Members of `extra` come first, and a name that is also set below is overwritten. The
        // default is null and gives an empty object.
        Json config = extra.is_object() ? extra : Json::object();
        config["scenario"] = scenario.toStdString();
        config["engine"] = engine().toStdString();
        config["executable"] = engineProgram().toStdString();
        config["miniBrowser"] = GLIMMORA_MINIBROWSER;
        config["url"] = url.toStdString();
        config["modules"] = GLIMMORA_BROWSER_MODULES;
        config["shots"] = test::screenshotFolder().toStdString();
        config["name"] = "Ann";
        config["message"] = guestMessage;
        config["messageEnd"] = guestMessageEnd;
        Json files = Json::array();
        for (const QString& path : photoPaths) {
            files.push_back(path.toStdString());
        }
        config["photos"] = files;
        config["styleId"] = "s1";

        // The whole configuration travels as one command-line argument, a single JSON text.
        QStringList command{QStringLiteral(GLIMMORA_NODE),
                            QStringLiteral(GLIMMORA_GUEST_PAGE_DRIVER),
                            QString::fromStdString(dumpJson(config).toStdString())};
        // A server in this process listens on this machine's loopback, which the browser's
        // namespace cannot reach. So the driver goes inside for links to the lab's host and stays
        // outside for the others.
        if (m_lab->up() && QUrl(url).host() == QLatin1String(NetworkLab::hostAddress)) {
            command = m_lab->inBrowser(command);
            command.prepend(QStringLiteral("ip"));
        }
        QProcess node;
        node.setProcessChannelMode(QProcess::SeparateChannels);
        // start() takes the list by reference, so it sees it after takeFirst() has removed the
        // program's name.
        node.start(command.takeFirst(), command);
        if (!node.waitForStarted(10000)) {
            return Json{{"error", "node did not start"}};
        }
        Json last;
        // Each line from the driver is JSON. One with "at" is a stop, where the driver waits for
        // one line in reply; another valid line is kept as the result, the last one winning.
        // Waiting here runs the event loop, so the server and proxy in this process go on working.
        const bool ended = QTest::qWaitFor(
            [&] {
                while (node.canReadLine()) {
                    // Parsing without exceptions gives a discarded value for a line that is not
                    // JSON, and such a line is skipped.
                    const Json line = Json::parse(node.readLine().toStdString(), nullptr, false);
                    if (line.contains("at")) {
                        Json answer = Json::object();
                        // Without a callback the reply is an empty object, which lets the driver
                        // go on.
                        if (onStop) {
                            answer = onStop(QString::fromStdString(line["at"].get<std::string>()));
                        }
                        node.write(dumpJson(answer.is_object() ? answer : Json::object()) + "\n");
                    } else if (!line.is_discarded()) {
                        last = line;
                    }
                }
                // Checked after the lines have been read, so that a result printed just before the
                // end is normally taken in the same pass.
                return node.state() == QProcess::NotRunning;
            },
            600000);
        if (!ended) {
            node.kill();
            node.waitForFinished();
        }
        if (last.is_null()) {
            // With no result at all, the error output is returned in its place. It has no "done",
            // so a caller's first check fails and prints it.
            return Json{{"error", node.readAllStandardError().toStdString()}};
        }
        return last;
    }

    QStringList photoFiles(const char* pattern) const {
        return QDir(joinPath(m_folder, "Photos")).entryList({pattern}, QDir::Files, QDir::Name);
    }

    QList<Json> records() const {
        QList<Json> found;
        // There is one JSON file for each stored photo, read in the order of the file names.
        for (const QString& name : photoFiles("photo_*.json")) {
            found << Json::parse(
                test::readFile(joinPath(joinPath(m_folder, "Photos"), name)).toStdString());
        }
        return found;
    }

    // The submissions stored, each once, must be exactly those the page made.
    void expectStoredOnce(const Json& ids) {
        QSet<QString> expected;
        for (const Json& id : ids) {
            expected.insert(QString::fromStdString(id.get<std::string>()));
        }
        QSet<QString> stored;
        for (const Json& record : records()) {
            stored.insert(QString::fromStdString(record["submissionId"].get<std::string>()));
        }
        // A set drops repeats, so equal sizes prove that the page gave each photo its own id.
        QCOMPARE(qsizetype(expected.size()), qsizetype(ids.size()));
        QCOMPARE(stored, expected);
        // Two photos stored under one submission would look like one in the set above; counting
        // the pictures finds them.
        QCOMPARE(photoFiles("photo_*.jpg").size(), ids.size());
    }

    // Rows by their photo, since a message may hold a line break.
    qsizetype csvRows() const {
        return test::readFile(joinPath(m_folder, "guest_data.csv")).count("photo_");
    }

    // Says in the log why a scenario runs on loopback or is skipped, and returns whether the lab
    // can be used.
    bool lab() {
        if (!m_lab->up()) {
            qWarning("network namespaces are not allowed here: the page is opened on 127.0.0.1");
        }
        return m_lab->up();
    }

private slots:
    void initTestCase() {
        if (!QFileInfo(engineProgram()).isExecutable()) {
            // Skipping here skips all tests, and no namespaces have been made yet.
            QSKIP(qPrintable(engine() + QStringLiteral(" is not installed")));
        }
        m_lab = std::make_unique<NetworkLab>();
    }
    void cleanupTestCase() { m_lab.reset(); }
    void init() {
        // A new folder for each test holds the event, the photos to pick and APPDATA, so nothing
        // carries over from one test to the next.
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", m_dir->filePath("appdata").toUtf8());
    }
    void cleanup() {
        if (m_server) {
            // The server must have stopped before m_dir is reset, since it works in that folder.
            test::wait(m_server->stop());
        }
        m_server.reset();
        m_gateway.gateway.reset();
        m_dir.reset();
    }

    void twoPhotosLandInThePhotosFolder() {
        serve(false);
        // A slow uplink shows the progress; the third photo is put back before sending.
        TestProxy proxy(quint16(m_server->port()), {.uplinkBytesPerSecond = 150 * 1024});
        const QStringList picked = photos(3);
        const Json result =
            drive(QStringLiteral("two_photos"), link(proxy.port()), picked, [&](const QString&) {
                // The driver stops once the slow send has served its purpose; the rest then goes
                // at full speed.
                proxy.setUplinkRate(0);
                return Json::object();
            });
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(result["errors"].size(), 0u);
        QCOMPARE(result["title"].get<std::string>(), "Spring Gala");
        // The operator's text is shown as text.
        QCOMPARE(result["client"].get<std::string>(), "Acme & <Sons>");
        QVERIFY(result["states"] == Json::parse(R"(["Sent","Sent"])"));
        QCOMPARE(result["nameKept"].get<std::string>(), "Ann");
        // After sending, the name is kept for the next photos and the message is cleared.
        QCOMPARE(result["messageLeft"].get<std::string>(), "");
        for (const char* shot : {"two_photos_filled", "sent"}) {
            const QString failure = goldenFailure(QLatin1String(shot));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }

        const QStringList stored = photoFiles("photo_*.jpg");
        QCOMPARE(stored.size(), 2);
        // The third photo is left out, so storing it would fail below. Each match is removed from
        // the list, so one photo stored twice fails too, and the order of storing does not matter.
        QList<QByteArray> sentBytes = {test::readFile(picked[0]), test::readFile(picked[1])};
        for (const QString& name : stored) {
            // Stored as taken, byte for byte.
            QVERIFY(
                sentBytes.removeOne(test::readFile(joinPath(joinPath(m_folder, "Photos"), name))));
        }
        const QList<Json> saved = records();
        QCOMPARE(saved.size(), 2);
        for (const Json& record : saved) {
            QCOMPARE(record["guestName"].get<std::string>(), "Ann");
            // The line break as typed, not as CR LF.
            QCOMPARE(record["guestMessage"].get<std::string>(),
                     std::string(guestMessage) + "\n" + guestMessageEnd);
            QVERIFY(record["deviceId"] == result["deviceId"]);
            QVERIFY(!record.contains("phoneNumber"));
        }
        QVERIFY(saved[0]["submissionId"] != saved[1]["submissionId"]);
        QCOMPARE(csvRows(), 2);
        LiveWallPhotoScan wall;
        const auto onWall = wall.scan(m_folder);
        QVERIFY(onWall);
        QCOMPARE(onWall->size(), 2);
    }

    void aReloadKeepsTheDeviceId() {
        serve(false);
        bool connected = false;
        const Json result = drive(QStringLiteral("reload"), link(), {}, [&](const QString&) {
            // The count must settle at 1 in the end: a reloaded page is the same device and not a
            // second one.
            connected =
                QTest::qWaitFor([&] { return m_server->connectedDeviceCount() == 1; }, 10000);
            return Json::object();
        });
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(result["deviceIds"].size(), 2u);
        // Two missing ids would compare as equal, so the first must be a text.
        QVERIFY(result["deviceIds"][0].is_string());
        QVERIFY(result["deviceIds"][0] == result["deviceIds"][1]);
        QVERIFY(connected);
    }

    void thePhoneNumberIsCheckedBeforeSending_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("digits") << QStringLiteral("5551234567");
        QTest::newRow("brackets and dash") << QStringLiteral("(555) 123-4567");
        QTest::newRow("spaces") << QStringLiteral("555 123 4567");
    }
    void thePhoneNumberIsCheckedBeforeSending() {
        QFETCH(QString, typed);
        serve(true);
        // The three spellings go in through the configuration's "phone" and must all be stored as
        // 5551234567.
        const Json result = drive(QStringLiteral("phone"), link(), photos(1), {},
                                  Json{{"phone", typed.toStdString()}});
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(result["missing"].get<std::string>(), "Please type your phone number.");
        QCOMPARE(result["clearedWhileTyping"].get<std::string>(), "");
        QCOMPARE(result["malformed"].get<std::string>(),
                 "Type the ten digits of your number, without the country code.");
        QCOMPARE(result["invalid"].get<std::string>(), "true");
        // Neither the missing nor the malformed number may put the photo into the page's queue.
        QCOMPARE(result["queuedBeforeValid"].get<int>(), 0);
        const QList<Json> saved = records();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0]["phoneNumber"].get<std::string>(), "5551234567");
    }

    // The server stores the photo but its answer is lost: the page sends the same submission
    // again and the photo is stored once.
    void aSendCutOffIsRetriedAndStoredOnce() {
        serve(false);
        TestProxy proxy(quint16(m_server->port()), {.cutFirstUpload = true});
        const Json result = drive(QStringLiteral("cut"), link(proxy.port()), photos(1));
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        // Without a cut the photo would have gone through at the first try and the rest would
        // prove nothing.
        QVERIFY(proxy.cut());
        QCOMPARE(photoFiles("photo_*.jpg").size(), 1);
        QCOMPARE(records().size(), 1);
        QCOMPARE(csvRows(), 1);
    }

    // The network goes and comes back: the page says so, joins again on its own, keeps its
    // device id and sends.
    void thePageReconnectsWhenTheNetworkComesBack() {
        serve(false);
        TestProxy proxy(quint16(m_server->port()), {});
        bool cameBack = false;
        const Json result =
            drive(QStringLiteral("outage"), link(proxy.port()), photos(1), [&](const QString& at) {
                // Each stop is named by the driver: the network goes once the page is connected
                // and returns after it has shown that it is offline.
                if (at == u"connected") {
                    proxy.goDown();
                } else if (at == u"offline") {
                    cameBack = proxy.comeBack();
                }
                return Json::object();
            });
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QVERIFY(cameBack);
        QVERIFY(result["deviceIds"][0].is_string());
        QVERIFY(result["deviceIds"][0] == result["deviceIds"][1]);
        QCOMPARE(result["offline"].get<std::string>(),
                 "We can't reach the event right now. Check that your phone is on the venue's "
                 "Wi-Fi; this page keeps trying.");
        QCOMPARE(result["header"].get<std::string>(), "Not connected");
        QCOMPARE(records().size(), 1);
    }

    void aPausedEventShowsItsMessage() {
        serve(false);
        const Json result = drive(QStringLiteral("pause"), link(), {}, [this](const QString& at) {
            if (at == u"joined") {
                m_server->holdEvent();
            } else if (at == u"paused") {
                // The same event is set up again and its session resumed. The page's old link no
                // longer fits, so the page must ask for a new scan although the event is the same
                // one.
                m_server->configureEvent({.eventId = m_server->eventId().value_or(QString()),
                                          .eventName = QStringLiteral("Spring Gala"),
                                          .eventFolderPath = m_folder,
                                          .isActive = true});
                m_server->resumeEventSession();
            }
            return Json::object();
        });
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(result["paused"]["notice"].get<std::string>(),
                 "This event is not taking photos right now. When it starts again, scan the code "
                 "on the screen.");
        QCOMPARE(result["paused"]["sendDisabled"].get<bool>(), true);
        QCOMPARE(result["paused"]["photosDisabled"].get<bool>(), true);
        QCOMPARE(result["changed"].get<std::string>(),
                 "The code on the screen has changed. Scan it again to keep sending photos.");
        const QString failure = goldenFailure(QStringLiteral("paused"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Through the development gateway: the picture comes back to save, and nothing is stored.
    void anAiStyleRoundTrip_data() {
        QTest::addColumn<bool>("credential");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("detail");
        QTest::newRow("picture") << true << QStringLiteral("sent") << QString();
        QTest::newRow("no credential")
            << false << QStringLiteral("failed")
            << QStringLiteral("AI pictures are not available at this event right now.");
    }
    void anAiStyleRoundTrip() {
        QFETCH(bool, credential);
        QFETCH(QString, state);
        QFETCH(QString, detail);
        QVERIFY(m_gateway.start());
        // Kept here and shared with the server, so that the credential can be taken away while the
        // server runs.
        auto credentials = test::DevGatewayFixture::credentials();
        const EventAiStyle style(EventAiStyle::Fields{
            .id = "s1",
            .name = "Astronaut",
            .prompt = AiTemplateLibrary::findTemplate(QStringLiteral("astronaut"))->prompt,
            .templateId = QStringLiteral("astronaut")});
        serve(false, EventAiSettings(true, {style}), credentials);
        // Without a credential no style is offered: this one goes after the server started.
        if (!credential) {
            credentials->credential.reset();
        }
        const Json result = drive(QStringLiteral("ai"), link(), photos(1));
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        // Both rows expect the style on offer, since the credential was still there when the
        // server started. Sharing without a style comes first.
        QVERIFY(result["styles"] == Json::parse(R"(["No style: share my photo","Astronaut"])"));
        QCOMPARE(QString::fromStdString(result["state"].get<std::string>()), state);
        QCOMPARE(QString::fromStdString(result["detail"].get<std::string>()), detail);
        if (credential) {
            QVERIFY(result["pictureWidth"].get<int>() > 0);
            QCOMPARE(result["save"]["text"].get<std::string>(), "Save to phone");
            QCOMPARE(result["save"]["href"].get<std::string>(), "blob:");
        } else {
            QVERIFY(result["retryOffered"].get<bool>());
        }
        // Looks for files of any name, so a JSON record without its photo would be noticed as
        // well.
        QVERIFY(photoFiles("*").isEmpty());
    }

    void refusedLinksSayWhy_data() {
        QTest::addColumn<bool>("closeEvent");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("notice");
        QTest::newRow("wrong token")
            << false << QStringLiteral("changed")
            << QStringLiteral(
                   "The code on the screen has changed. Scan it again to keep sending photos.");
        QTest::newRow("closed event") << true << QStringLiteral("closed")
                                      << QStringLiteral("This event has ended. Thank you for "
                                                        "your photos!");
    }
    void refusedLinksSayWhy() {
        QFETCH(bool, closeEvent);
        QFETCH(QString, state);
        QFETCH(QString, notice);
        serve(false);
        // The link is taken while the event is still open; ending the event comes after.
        QUrl url(link());
        if (closeEvent) {
            m_server->endEvent();
        } else {
            QUrlQuery items(url);
            items.removeQueryItem(QStringLiteral("token"));
            // Only the token changes, so the refusal is down to the token and not to the event id
            // or another item.
            items.addQueryItem(QStringLiteral("token"), QStringLiteral("nope"));
            url.setQuery(items);
        }
        const Json result = drive(QStringLiteral("refused"), url.toString());
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(QString::fromStdString(result["state"].get<std::string>()), state);
        QCOMPARE(QString::fromStdString(result["notice"].get<std::string>()), notice);
    }

    // The program is killed at a fifth of an upload and started again, which makes a new code;
    // the page keeps what waited and, on the new link, sends it under the same submissions.
    void aRestartMidUploadLosesNoPhoto() {
        if (!lab()) {
            QSKIP("needs network namespaces to slow the upload");
        }
        makeEvent(false);
        // Held by pointer because the callback replaces it with a second process while drive() is
        // still running.
        auto host = std::make_unique<HostProcess>();
        QVERIFY(host->start(*m_lab, m_folder));
        // At full speed the upload could be over before the driver reaches its stop, so the link
        // is slowed before the page opens.
        QVERIFY(m_lab->throttle(true));
        const Json result =
            drive(QStringLiteral("restart"), host->link(), largePhotos(2, 1600, 1200, 90),
                  [&](const QString&) {
                      // The old process must be gone before the new one serves the same folder.
                      // The new link is the reply to the driver; an empty reply means that the
                      // host did not start.
                      host->kill();
                      host = std::make_unique<HostProcess>();
                      const bool started = host->start(*m_lab, m_folder);
                      m_lab->throttle(false);
                      return started ? Json{{"link", host->link().toStdString()}} : Json::object();
                  });
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(result["changed"].get<std::string>(),
                 "The code on the screen has changed. Scan it again: your waiting photos are kept "
                 "on this phone and sent then.");
        // The ids must outlast the restart, because the server recognises a photo sent twice by
        // its submission id.
        QVERIFY(result["idsAfter"] == result["ids"]);
        expectStoredOnce(result["ids"]);
    }

    // A reload at 30 % of the first of three photos: all three are stored, each once.
    void aReloadMidUploadLosesNoPhoto() {
        if (!lab()) {
            QSKIP("needs network namespaces to slow the upload");
        }
        makeEvent(false);
        HostProcess host;
        QVERIFY(host.start(*m_lab, m_folder));
        QVERIFY(m_lab->throttle(true));
        const Json result = drive(QStringLiteral("reload_mid_upload"), host.link(),
                                  largePhotos(3, 1600, 1200, 90), [&](const QString&) {
                                      // The link is let go once the driver reports the reload
                                      // point, so that the three photos need not crawl through it.
                                      m_lab->throttle(false);
                                      return Json::object();
                                  });
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QVERIFY(result["restored"] == result["ids"]);
        expectStoredOnce(result["ids"]);
    }

    // The Wi-Fi goes for 5 seconds in the middle of an upload: the header says so at once, and
    // the photo is in soon after the link is back, not stuck behind the dead attempt.
    void aLinkDropMidUploadIsSentSoonAfterItReturns() {
        if (!lab()) {
            QSKIP("needs network namespaces to take the link down");
        }
        makeEvent(false);
        HostProcess host;
        QVERIFY(host.start(*m_lab, m_folder));
        QVERIFY(m_lab->throttle(true));
        QElapsedTimer down;
        const Json result =
            drive(QStringLiteral("link_down"), host.link(), largePhotos(1, 1600, 1200, 90),
                  [&](const QString& at) {
                      if (at == u"uploading") {
                          m_lab->setLink(false);
                          down.start();
                      } else {
                          // The page reports the loss at a moment of its own, and this fills the
                          // outage up to 5 seconds: noticed after 1800 ms, it waits 3200 ms more;
                          // noticed after 5 seconds, it does not wait.
                          QTest::qWait(int(std::max<qint64>(0, 5000 - down.elapsed())));
                          m_lab->setLink(true);
                      }
                      return Json::object();
                  });
        // The upload stays slow to the end here, so the limit is lifted afterwards for the tests
        // that share the lab.
        m_lab->throttle(false);
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(result["header"].get<std::string>(), "Not connected");
        QVERIFY2(result["offlineAfterMs"].get<int>() < 8000, dumpJson(result).constData());
        QVERIFY2(result["sentAfterReturnMs"].get<int>() < 30000, dumpJson(result).constData());
        QCOMPARE(records().size(), 1);
    }

    // Neither a file that is no picture nor a photo over the limit is taken, so neither is sent
    // nor offered again; an HEIC is taken though the browser cannot show it.
    void refusedFilesAreNeverSent() {
        makeEvent(false);
        HostProcess host;
        QVERIFY(host.start(*m_lab, m_folder));
        const QString notPicture = m_dir->filePath(QStringLiteral("notes.jpg"));
        QFile text(notPicture);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Shopping list: bread, milk\n");
        text.close();
        const QString oversized = m_dir->filePath(QStringLiteral("huge.jpg"));
        QFile huge(oversized);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // One byte over the limit, with the first three bytes of a JPEG, so that the file is
        // refused for its size and not for its type.
        QByteArray bytes(qsizetype(UploadPipeline::maxPhotoBytes) + 1, '\0');
        bytes[0] = char(0xFF);
        bytes[1] = char(0xD8);
        bytes[2] = char(0xFF);
        huge.write(bytes);
        huge.close();
        // An iPhone's photo by its first bytes; no browser here can show it.
        const QString heic = m_dir->filePath(QStringLiteral("IMG_0001.HEIC"));
        QFile iphone(heic);
        QVERIFY(iphone.open(QIODevice::WriteOnly));
        // The literal contains zero bytes, so its length is given: six fields of four bytes, 24 in
        // all, which is also the 0x18 in the size field. It is split after \x18 because the f of
        // "ftyp" would otherwise be read as a third hex digit.
        iphone.write(QByteArray("\0\0\0\x18"
                                "ftypheic\0\0\0\0mif1heic",
                                24) +
                     QByteArray(4096, 'x'));
        iphone.close();
        const Json result =
            drive(QStringLiteral("refusals"), host.link(), {notPicture, oversized, heic});
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(result["photoErr"].get<std::string>(),
                 "\u201cnotes.jpg\u201d is not a photo. Choose a JPEG, PNG, WebP or HEIC picture. "
                 "\u201chuge.jpg\u201d: Photo is too large. Photos can be up to 15 MB.");
        QVERIFY(result["placeholder"] == Json::parse(R"(["HEIC","IMG_0001.HEIC"])"));
        // Of the three files the HEIC alone is picked. The scenario does not send it, so the queue
        // and the host's count of uploads stay at 0.
        QCOMPARE(result["picked"].get<int>(), 1);
        QCOMPARE(result["queued"].get<int>(), 0);
        QCOMPARE(host.uploads(), 0);
    }

    // The event's disk refuses every photo (here its Photos folder became a file): after a few
    // failures the page says so and stops sending the photo again and again; once the disk is
    // back the photo goes.
    void aLastingFailureStopsTheResending() {
        makeEvent(false);
        HostProcess host;
        QVERIFY(host.start(*m_lab, m_folder));
        const QString photosFolder = joinPath(m_folder, "Photos");
        // With a plain file in the folder's place, nothing can be written under that path.
        QDir(photosFolder).removeRecursively();
        QFile blocker(photosFolder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Stays -1 if the driver never reaches its stop, and the comparison with 0 then fails.
        qsizetype resent = -1;
        const Json result =
            drive(QStringLiteral("lasting_failure"), host.link(), photos(1), [&](const QString&) {
                const qsizetype told = host.uploads();
                // Twelve seconds without a further request show that the page has stopped
                // resending. The wait runs the event loop, so requests logged meanwhile are
                // counted.
                QTest::qWait(12000);
                resent = host.uploads() - told;
                // With the file gone the folder can be made again, and the one record checked at
                // the end shows that the kept photo was stored.
                QFile::remove(photosFolder);
                return Json::object();
            });
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(result["trouble"].get<std::string>(),
                 "The event can't take photos right now. Your photos are kept on this phone and "
                 "sent as soon as it can.");
        QCOMPARE(result["troubleAfter"].get<std::string>(), "");
        QCOMPARE(resent, 0);
        QCOMPARE(records().size(), 1);
    }

    // Twenty 12-megapixel photos picked at once and sent: the browser keeps small pictures of
    // them, not the photos decoded (that alone would be 20 x 46 MiB). Measured as what the
    // engine's processes allocated beyond what they held idle, since an idle desktop Firefox
    // alone holds 300 MiB over its ten processes; WebKit's collector frees the decoded pictures
    // late, so its peak varies by a hundred MiB from run to run.
    void twentyLargePhotosKeepTheBrowserSmall() {
        makeEvent(false);
        HostProcess host;
        QVERIFY(host.start(*m_lab, m_folder));
        const Json result =
            drive(QStringLiteral("many_photos"), host.link(), largePhotos(20, 4000, 3000, 80));
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        const auto mib = [](const Json& bytes) { return bytes.get<double>() / (1024.0 * 1024.0); };
        // Subtracting what the engine held before leaves what the photos cost, so that engines of
        // different size can share one limit.
        const double grown = mib(result["peak"]["allocated"]) - mib(result["before"]["allocated"]);
        qInfo("%s: allocated %.0f MiB idle, %.0f MiB at the peak; PSS %.0f MiB idle, %.0f MiB at "
              "the peak",
              qPrintable(engine()), mib(result["before"]["allocated"]),
              mib(result["peak"]["allocated"]), mib(result["before"]["pss"]),
              mib(result["peak"]["pss"]));
        // A decoded photo takes 4000 x 3000 x 4 bytes, about 45.8 MiB, and twenty of them about
        // 916 MiB. A browser that kept them all would go well past 600; the margin below that
        // allows for small pictures and late freeing.
        QVERIFY2(grown < 600.0, dumpJson(result).constData());
        QCOMPARE(records().size(), 20);
    }
};

QTEST_MAIN(TestGuestPageBrowser)
#include "test_guest_page_browser.moc"
