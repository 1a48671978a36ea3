#include "base/app_error.h"
#include "livewall/live_wall_registration.h"
#include "livewall/live_wall_window_argument.h"
#include "livewall/live_wall_windows.h"
#include "platform/foreign_process.h"
#include "platform/window_message_client.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace glimmora;

namespace {

EventModel eventWithId(const QString& id) {
    return EventModel(EventModel::Fields{.eventId = id,
                                         .eventName = QStringLiteral("Gala ") + id,
                                         .eventFolderPath = QStringLiteral("/events/") + id});
}

// Walls are found by their event across processes: ids of their own keep tests that run at the
// same time on this machine apart.
QString uniqueEventId(const QString& name) {
    return name + QChar(u'-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

class TestLiveWallWindows : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole run, while init removes the log in it before each test, so
    // counted lines belong to the current test alone.
    QTemporaryDir m_dir;
    QString m_log;

    // Reads the whole log anew on each call, which lets polling checks see lines added meanwhile.
    // A log that does not exist yet counts as empty, since no wall may have started.
    QStringList logLines() const {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The stand-in plays the wall; the real executable would start a whole window.
    std::unique_ptr<LiveWallWindows> makeWindows() {
        auto windows = std::make_unique<LiveWallWindows>(QStringLiteral(GLIMMORA_STAND_IN));
        // The start limit is long because an answering wall ends the wait early. Tests with a
        // silent wall set shorter limits, as they have to sit them out.
        windows->processes().setTiming({.startTimeout = std::chrono::milliseconds(10000),
                                        .messageTimeout = std::chrono::milliseconds(2000),
                                        .terminateTimeout = std::chrono::milliseconds(2000)});
        return windows;
    }

    static QString idleProgram() { return QStringLiteral(GLIMMORA_TEST_IDLE_PROGRAM); }

    // The canonical path has symbolic links resolved, so it can be compared with the executable
    // path found for a running process.
    static QString standIn() {
        return QFileInfo(QStringLiteral(GLIMMORA_STAND_IN)).canonicalFilePath();
    }

    // A registration as a wall writes it.
    static void writeRegistration(const QString& eventId, qint64 processId,
                                  const QString& executable, qint64 startTime) {
        const QString path = LiveWallRegistration::pathFor(eventId);
        QVERIFY(!path.isEmpty());
        // The executable is filled in last, so a percent sign in its path cannot be mistaken for a
        // placeholder still to be replaced.
        test::writeFile(path, QStringLiteral(R"({"processId":%1,"startTime":%2,"executable":"%3"})")
                                  .arg(processId)
                                  .arg(startTime)
                                  .arg(executable)
                                  .toUtf8());
    }

    // Waits up to ten seconds for the list of started processes to become empty and returns false
    // if it does not. The wait keeps the event loop running, without which the end of a child
    // process would go unnoticed.
    static bool waitUntilEmpty(LiveWallWindows& windows) {
        return QTest::qWaitFor([&windows] { return windows.processes().windows().isEmpty(); },
                               10000);
    }

private slots:
    // Runs before each test and each data row. The variable has to be set before a wall is
    // started, because a child process gets its environment at its start.
    void init() {
        QVERIFY(m_dir.isValid());
        m_log = m_dir.filePath(QStringLiteral("stand-in.log"));
        QFile::remove(m_log);
        qputenv("GLIMMORA_STAND_IN_LOG", m_log.toUtf8());
    }

    void openTwiceGivesOneProcessAndCloseEndsIt() {
        auto windows = makeWindows();
        const EventModel event = eventWithId(QStringLiteral("e1"));
        // A double click: the second open arrives while the first is still starting the wall.
        auto first = windows->openLiveWallWindow(event);
        auto second = windows->openLiveWallWindow(event);
        test::wait(std::move(second));
        test::wait(std::move(first));
        QCOMPARE(windows->processes().windows().size(), 1);
        // Once it runs, another open focuses it.
        test::wait(windows->openLiveWallWindow(event));
        QCOMPARE(windows->processes().windows().size(), 1);
        // Three opens, but a single start: the overlapping second call joined the first one's wall
        // instead of starting its own.
        QCOMPARE(logLines().count(QStringLiteral("started e1")), 1);
        QCOMPARE(logLines().count(QStringLiteral("focus")), 2);

        // A copy, so the argument can still be checked whatever later happens to the list of
        // processes.
        const WindowProcess wall = *windows->findLiveWallWindow(QStringLiteral("e1"));
        QVERIFY(LiveWallWindowArgument::isForEvent(wall.argumentText, QStringLiteral("e1")));
        QVERIFY(!windows->findLiveWallWindow(QStringLiteral("e2")));
        test::wait(windows->closeLiveWallWindow(QStringLiteral("e1")));
        QVERIFY(waitUntilEmpty(*windows));
        // Read after the process has ended, when nothing more can be added. The last two lines
        // show the order of an orderly close: refreshing stops first, then the window closes.
        const QStringList lines = logLines();
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{QStringLiteral("stop refreshing"),
                                                           QStringLiteral("closeCurrentWindow")}));
    }

    // The join code follows the operator's session: told to the running wall at once, the
    // newest code last, and to a wall opened while a code is on.
    void theJoinCodeReachesTheWall() {
        auto windows = makeWindows();
        const QString id = uniqueEventId(QStringLiteral("code"));
        const QString first = QStringLiteral("http://10.0.0.5:8080/join?eventId=17&generation=1&"
                                             "token=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA&v=1");
        const QString second = QStringLiteral("http://10.0.0.5:8080/join?eventId=17&generation=2&"
                                              "token=BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB&v=1");
        // No wall runs yet, so the code has to be remembered for the event and passed on when its
        // wall opens.
        test::wait(windows->setJoinCode(id, first));
        test::wait(windows->openLiveWallWindow(eventWithId(id)));
        QTRY_COMPARE_WITH_TIMEOUT(logLines().last(), QStringLiteral("join code ") + first, 10000);

        // Two refreshes in a row: the wall ends on the newer code.
        auto refreshed = windows->setJoinCode(id, second);
        auto again = windows->setJoinCode(id, first);
        auto newest = windows->setJoinCode(id, second);
        test::wait(std::move(refreshed));
        test::wait(std::move(again));
        test::wait(std::move(newest));
        QTRY_COMPARE_WITH_TIMEOUT(logLines().last(), QStringLiteral("join code ") + second, 10000);
        QCOMPARE(windows->joinCode(id), second);

        // No value means that the code is taken off the wall, which is told to the running wall
        // just like a new code.
        test::wait(windows->setJoinCode(id, std::nullopt));
        QTRY_COMPARE_WITH_TIMEOUT(logLines().last(), QStringLiteral("join code none"), 10000);
        QVERIFY(!windows->joinCode(id));

        test::wait(windows->closeLiveWallWindow(id));
        QVERIFY(waitUntilEmpty(*windows));
    }

    // SAVE DESIGN tells the event's running wall, and only when one runs.
    void aSavedDesignIsToldToTheRunningWall() {
        auto windows = makeWindows();
        const QString id = uniqueEventId(QStringLiteral("design"));
        // The result says whether a running wall was told. It is false before the wall opens, true
        // while it runs, and false again for another event although this wall is still up.
        QVERIFY(!test::wait(windows->notifyDesignChanged(id)));
        test::wait(windows->openLiveWallWindow(eventWithId(id)));
        QVERIFY(test::wait(windows->notifyDesignChanged(id)));
        QTRY_COMPARE_WITH_TIMEOUT(logLines().last(), QStringLiteral("design changed"), 10000);
        QVERIFY(!test::wait(windows->notifyDesignChanged(uniqueEventId(QStringLiteral("other")))));
        test::wait(windows->closeLiveWallWindow(id));
        QVERIFY(waitUntilEmpty(*windows));
    }

    // A registration that names this very process (an operator application) is never taken
    // for a wall to be ended.
    void thisProcessIsNeverARegisteredWall() {
        const QString id = uniqueEventId(QStringLiteral("self"));
        const qint64 self = QCoreApplication::applicationPid();
        const std::optional<ForeignProcess::Identity> identity = ForeignProcess::identify(self);
        QVERIFY(identity);
        // Process id, start time and executable are all true, and the same executable is passed as
        // the wall's program below. Nothing but the process being this one is left as a ground to
        // refuse it.
        writeRegistration(id, self, identity->executable, identity->startTime);
        QVERIFY(!LiveWallWindows::registeredWallProcess(id, identity->executable));
        QFile::remove(LiveWallRegistration::pathFor(id));
    }

    // Registrations live where only this user writes. One left in the shared temporary folder,
    // where walls once registered and any local user can write, is nobody's: closing the wall
    // ends nothing.
    void aRegistrationPlantedInTheSharedFolderIsIgnored() {
        const QString id = uniqueEventId(QStringLiteral("planted"));
        QProcess victim;
        victim.start(idleProgram(), {QStringLiteral("60")});
        QVERIFY(victim.waitForStarted());
        // The file carries the event's endpoint name and three lines: the id of a process that
        // really runs, its program name and this machine's name. So it would match if files in
        // this place were still consulted.
        const QString planted =
            QDir(QDir::tempPath()).filePath(LiveWallWindows::endpointNameFor(id) + ".lock");
        test::writeFile(planted, QByteArray::number(victim.processId()) + "\n" +
                                     QFileInfo(idleProgram()).fileName().toUtf8() + "\n" +
                                     QSysInfo::machineHostName().toUtf8() + "\n");
        QVERIFY(!LiveWallRegistration::folder().startsWith(QDir::tempPath() + "/glimmora"));
        auto windows = makeWindows();
        test::wait(windows->closeLiveWallWindow(id));
        QCOMPARE(victim.state(), QProcess::Running);
        // The state alone could lag behind an end not yet noticed, so the process gets another 300
        // ms. False means that the time ran out with the process still running, which is the
        // wanted result.
        QVERIFY(!victim.waitForFinished(300));
        QFile::remove(planted);
        victim.kill();
        victim.waitForFinished();
    }

    // What a registration names is ended only when it is that very process of the wall's
    // program, started when the registration says (an id passes to other processes in time).
    void onlyTheRegisteredWallProcessIsEnded_data() {
        QTest::addColumn<bool>("wallProgramIsIdle");
        QTest::addColumn<bool>("namesIdle");
        QTest::addColumn<qint64>("startOffset");
        QTest::addColumn<bool>("foreignOwner");
        QTest::addColumn<bool>("ended");
        // The registration is truthful, but the process it names does not run the wall's program.
        QTest::newRow("another program than the wall's")
            << false << true << qint64(0) << false << false;
        // The registration names the wall's program, but the process with that id runs the idle
        // one, so the claim has to be checked against the process itself.
        QTest::newRow("claims the wall's program") << false << false << qint64(0) << false << false;
        // Program and id match and the start time is off by one, so the times must be equal and
        // not merely close.
        QTest::newRow("an id that passed to another process")
            << true << true << qint64(1) << false << false;
        QTest::newRow("written by another user") << true << true << qint64(0) << true << false;
        // Everything matches and the process is ended. Without this row the others would also pass
        // if closing never ended anything.
        QTest::newRow("the wall's very process") << true << true << qint64(0) << false << true;
    }
    void onlyTheRegisteredWallProcessIsEnded() {
        QFETCH(bool, wallProgramIsIdle);
        QFETCH(bool, namesIdle);
        QFETCH(qint64, startOffset);
        QFETCH(bool, foreignOwner);
        QFETCH(bool, ended);
        const QString id = uniqueEventId(QStringLiteral("named"));
        QProcess process;
        process.start(idleProgram(), {QStringLiteral("60")});
        QVERIFY(process.waitForStarted());
        const std::optional<ForeignProcess::Identity> identity =
            ForeignProcess::identify(process.processId());
        QVERIFY(identity);
        // Written by this test on behalf of a wall, with the true id and start time of the idle
        // process, except where the row shifts the time or names the other program.
        writeRegistration(id, process.processId(), namesIdle ? identity->executable : standIn(),
                          identity->startTime + startOffset);
        if (foreignOwner) {
#ifdef Q_OS_UNIX
            // Changing a file's owner needs root. Skipping leaves the function here, and the
            // destructor of the QProcess ends the idle program.
            if (geteuid() != 0) {
                QSKIP("only root can hand a file to another user");
            }
            QVERIFY(::chown(QFile::encodeName(LiveWallRegistration::pathFor(id)).constData(), 65534,
                            65534) == 0);
#else
            QSKIP("on Windows the registrations' folder is the user's own");
#endif
        }
        // The wall's program as the operator application knows it: the stand-in or the idle one.
        LiveWallWindows windows(wallProgramIsIdle ? identity->executable : standIn());
        windows.processes().setTiming({.startTimeout = std::chrono::milliseconds(1000),
                                       .messageTimeout = std::chrono::milliseconds(300),
                                       .terminateTimeout = std::chrono::milliseconds(2000)});
        test::wait(windows.closeLiveWallWindow(id));
        // The kill may have been seen already while the close was awaited.
        const bool finished =
            process.state() == QProcess::NotRunning || process.waitForFinished(ended ? 5000 : 300);
        QCOMPARE(finished, ended);
        process.kill();
        process.waitForFinished();
        QFile::remove(LiveWallRegistration::pathFor(id));
    }

    void joinCodeMessages_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("shown");
        const QString token = QStringLiteral("abcdefghijklmnopqrstuvwxyz-_0123");
        QTest::newRow("join link")
            << QStringLiteral(
                   "http://192.168.1.20:8080/join?eventId=1734567890123&generation=3&token=%1&v=1")
                   .arg(token)
            << true;
        // The longest host and port with a long event id still fit in one message.
        QTest::newRow("longest address")
            << QStringLiteral("http://255.255.255.255:65535/join?eventId=%1&generation=4294967295&"
                              "token=%2&v=1")
                   .arg(QString(64, u'9'), token)
            << true;
        // The 200-digit event id brings this link to 277 characters, 292 as a message, so the
        // limit lies somewhere between this row and the one before.
        QTest::newRow("too long for one message")
            << QStringLiteral("http://10.0.0.1:8080/join?eventId=%1&token=%2&v=1")
                   .arg(QString(200, u'9'), token)
            << false;
        QTest::newRow("not a web link") << QStringLiteral("file:///etc/passwd") << false;
        // Messages are single lines, so a line break inside a link could let its second part pass
        // as a message of its own, here one that closes the wall.
        QTest::newRow("a second line")
            << QStringLiteral("http://10.0.0.1:8080/join\nclose_live_wall") << false;
        QTest::newRow("spaces") << QStringLiteral("http://10.0.0.1:8080/join?eventId=1 2") << false;
        QTest::newRow("empty") << QString() << false;
    }

    // A link that could not be shown whole hides the code rather than showing a wrong one.
    void joinCodeMessages() {
        QFETCH(QString, link);
        QFETCH(bool, shown);
        // The sending side turns a link into a message and the receiving side turns it back, and
        // an accepted link must survive both unchanged.
        const QString message = LiveWallWindows::joinCodeMessage(link);
        if (shown) {
            QCOMPARE(message, QStringLiteral("show_join_code ") + link);
            QCOMPARE(LiveWallWindows::joinLinkOf(message), link);
        } else {
            QCOMPARE(message, QStringLiteral("hide_join_code"));
            // The receiver applies the same rules itself: a refused link put behind the show
            // command by hand still yields no link.
            QVERIFY(!LiveWallWindows::joinLinkOf(QStringLiteral("show_join_code ") + link));
        }
        QVERIFY(!LiveWallWindows::joinLinkOf(QStringLiteral("focus_live_wall")));
    }

    void anotherEventGetsAWallOfItsOwn() {
        auto windows = makeWindows();
        test::wait(windows->openLiveWallWindow(eventWithId(QStringLiteral("a"))));
        test::wait(windows->openLiveWallWindow(eventWithId(QStringLiteral("b"))));
        QCOMPARE(windows->processes().windows().size(), 2);
        test::wait(windows->closeLiveWallWindow(QStringLiteral("a")));
        // One of the two processes has to go and the other stay, so this waits for a count of one
        // and then checks that the wall left is the one of event b.
        QVERIFY(QTest::qWaitFor([&] { return windows->processes().windows().size() == 1; }, 10000));
        QVERIFY(windows->findLiveWallWindow(QStringLiteral("b")));
        test::wait(windows->closeLiveWallWindow(QStringLiteral("b")));
        QVERIFY(waitUntilEmpty(*windows));
    }

    void aWallThatDoesNotAnswerIsReplaced() {
        auto windows = makeWindows();
        // Leading arguments go to each wall started from here on, so the replacement is silent
        // too, and the final close meets a wall that does not answer.
        windows->processes().setLeadingArguments({QStringLiteral("--silent")});
        windows->processes().setTiming({.startTimeout = std::chrono::milliseconds(600),
                                        .messageTimeout = std::chrono::milliseconds(300),
                                        .terminateTimeout = std::chrono::milliseconds(1000)});
        const QString eventId = uniqueEventId(QStringLiteral("mute"));
        test::wait(windows->openLiveWallWindow(eventWithId(eventId)));
        // The open gives up waiting for an answer after 600 ms, which says nothing about how far
        // the process got, so the log is polled until the wall has really started.
        QVERIFY(QTest::qWaitFor([&] { return logLines().contains("started " + eventId); }, 10000));
        // Only the process id is kept, because the entry it comes from goes away when the wall is
        // replaced.
        const qint64 hung = windows->findLiveWallWindow(eventId)->processId;
        // The hung wall is ended and another takes its place: never two walls of one event.
        test::wait(windows->openLiveWallWindow(eventWithId(eventId)));
        QCOMPARE(windows->processes().windows().size(), 1);
        QVERIFY(windows->findLiveWallWindow(eventId)->processId != hung);
        QCOMPARE(logLines().count("started " + eventId), 2);
        test::wait(windows->closeLiveWallWindow(eventId));
        QVERIFY(waitUntilEmpty(*windows));
        // A silent wall never carries out the close message, so its end came from outside. The
        // registration must be gone all the same, or a later open would go looking for this wall.
        QVERIFY(!logLines().contains(QStringLiteral("closeCurrentWindow")));
        QVERIFY(!LiveWallWindows::registeredWallProcess(eventId, standIn()));
    }

    // The operator application ended without closing its wall (a crash): the next one finds
    // the wall by its registration, focuses it instead of opening a second, and closes it.
    void aWallLeftRunningIsFoundAgain() {
        // This object stays alive through the test although it plays the ended application; it
        // started the wall, so its process list is what later shows the wall's end.
        auto crashed = makeWindows();
        const QString eventId = uniqueEventId(QStringLiteral("left"));
        test::wait(crashed->openLiveWallWindow(eventWithId(eventId)));
        const qint64 wall = crashed->findLiveWallWindow(eventId)->processId;
        QCOMPARE(LiveWallWindows::registeredWallProcess(eventId, standIn()),
                 std::optional<qint64>(wall));

        auto restarted = makeWindows();
        test::wait(restarted->openLiveWallWindow(eventWithId(eventId)));
        // The second object started nothing itself: it reached the wall through the registration,
        // which is why its own list is empty while the log still shows a single start.
        QVERIFY(restarted->processes().windows().isEmpty());
        QCOMPARE(logLines().count("started " + eventId), 1);
        QCOMPARE(logLines().count(QStringLiteral("focus")), 2);

        test::wait(restarted->closeLiveWallWindow(eventId));
        QVERIFY(waitUntilEmpty(*crashed));
        const QStringList lines = logLines();
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{QStringLiteral("stop refreshing"),
                                                           QStringLiteral("closeCurrentWindow")}));
        QVERIFY(!LiveWallWindows::registeredWallProcess(eventId, standIn()));
    }

    // A wall left running that no longer answers is ended and replaced by a new one.
    void aHungWallLeftRunningIsReplaced() {
        auto crashed = makeWindows();
        crashed->processes().setLeadingArguments({QStringLiteral("--silent")});
        crashed->processes().setTiming({.startTimeout = std::chrono::milliseconds(600),
                                        .messageTimeout = std::chrono::milliseconds(300),
                                        .terminateTimeout = std::chrono::milliseconds(1000)});
        const QString eventId = uniqueEventId(QStringLiteral("hung"));
        test::wait(crashed->openLiveWallWindow(eventWithId(eventId)));
        QVERIFY(QTest::qWaitFor([&] { return logLines().contains("started " + eventId); }, 10000));
        // The registration can come later than the log line, and it is all that leads the second
        // object to the hung wall, so the test waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(LiveWallWindows::registeredWallProcess(eventId, standIn()), 10000);

        // This object does not pass --silent, so the wall it starts does answer. The short message
        // limit is for giving up on the hung one, the long start limit for the new one.
        auto restarted = makeWindows();
        restarted->processes().setTiming({.startTimeout = std::chrono::milliseconds(10000),
                                          .messageTimeout = std::chrono::milliseconds(300),
                                          .terminateTimeout = std::chrono::milliseconds(2000)});
        test::wait(restarted->openLiveWallWindow(eventWithId(eventId)));
        // The hung wall is a child of the first object, so its end is seen there although the
        // second object brought it about.
        QVERIFY(waitUntilEmpty(*crashed));
        QCOMPARE(restarted->processes().windows().size(), 1);
        QCOMPARE(logLines().count("started " + eventId), 2);
        // The registration must pass from the ended wall to the new one. This is polled because it
        // may be written a moment after the open returns.
        QTRY_COMPARE_WITH_TIMEOUT(
            LiveWallWindows::registeredWallProcess(eventId, standIn()),
            std::optional<qint64>(restarted->findLiveWallWindow(eventId)->processId), 10000);

        test::wait(restarted->closeLiveWallWindow(eventId));
        QVERIFY(waitUntilEmpty(*restarted));
        QVERIFY(!LiveWallWindows::registeredWallProcess(eventId, standIn()));
    }

    void anEndedWallIsOpenedAgain() {
        auto windows = makeWindows();
        const EventModel event = eventWithId(QStringLiteral("again"));
        test::wait(windows->openLiveWallWindow(event));
        test::wait(windows->closeLiveWallWindow(event.eventId()));
        // The second open must not meet the first wall while it is still closing, otherwise the
        // test would show a focus or a replacement instead of a fresh start.
        QVERIFY(waitUntilEmpty(*windows));
        test::wait(windows->openLiveWallWindow(event));
        QCOMPARE(windows->processes().windows().size(), 1);
        // The word after "started" is the event id, which happens to be "again" here, so this
        // counts both starts and not just the second.
        QCOMPARE(logLines().count(QStringLiteral("started again")), 2);
        test::wait(windows->closeLiveWallWindow(event.eventId()));
        QVERIFY(waitUntilEmpty(*windows));
    }

    void aWallAnswersOnlyItsOwnMessages_data() {
        QTest::addColumn<QString>("method");
        QTest::newRow("unknown method") << QStringLiteral("closeCurrentWindow");
        QTest::newRow("empty line") << QString();
        QTest::newRow("over-long line") << QString(4096, u'x');
    }
    void aWallAnswersOnlyItsOwnMessages() {
        QFETCH(QString, method);
        auto windows = makeWindows();
        test::wait(windows->openLiveWallWindow(eventWithId(QStringLiteral("own"))));
        const QString endpoint = LiveWallWindows::endpointNameFor(QStringLiteral("own"));
        // Sent straight to the endpoint, past LiveWallWindows, which would not produce such
        // messages. The sender has to get an error instead of a silent success.
        QVERIFY_THROWS_EXCEPTION(AppError, test::wait(WindowMessageClient::send(
                                               endpoint, method, std::chrono::milliseconds(3000))));
        // The wall still serves its messages afterwards.
        test::wait(WindowMessageClient::send(endpoint, LiveWallWindows::focusMethod,
                                             std::chrono::milliseconds(3000)));
        test::wait(windows->closeLiveWallWindow(QStringLiteral("own")));
        QVERIFY(waitUntilEmpty(*windows));
    }

    void endpointNamesDifferPerEvent() {
        const QString a = LiveWallWindows::endpointNameFor(QStringLiteral("a"));
        // The same id must give the same name each time, since the sender and the wall work it out
        // separately in different processes.
        QCOMPARE(a, LiveWallWindows::endpointNameFor(QStringLiteral("a")));
        QVERIFY(a != LiveWallWindows::endpointNameFor(QStringLiteral("b")));
        // Any event id makes a short plain name, fit for a socket path.
        const QString odd =
            LiveWallWindows::endpointNameFor(QStringLiteral("ä/\\:* ") + QString(500, u'z'));
        QVERIFY(odd.size() < 64);
        QVERIFY(!odd.contains(u'/') && !odd.contains(u'\\'));
    }
};

QTEST_GUILESS_MAIN(TestLiveWallWindows)
#include "test_live_wall_windows.moc"
