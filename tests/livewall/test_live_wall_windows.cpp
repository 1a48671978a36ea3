#include "base/app_error.h"
#include "livewall/live_wall_window_argument.h"
#include "livewall/live_wall_windows.h"
#include "platform/window_message_client.h"
#include "support/test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

namespace {

EventModel eventWithId(const QString& id) {
    return EventModel(EventModel::Fields{.eventId = id,
                                         .eventName = QStringLiteral("Gala ") + id,
                                         .eventFolderPath = QStringLiteral("/events/") + id});
}

} // namespace

class TestLiveWallWindows : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_log;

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
        windows->processes().setTiming({.startTimeout = std::chrono::milliseconds(10000),
                                        .messageTimeout = std::chrono::milliseconds(2000),
                                        .terminateTimeout = std::chrono::milliseconds(2000)});
        return windows;
    }

    static bool waitUntilEmpty(LiveWallWindows& windows) {
        return QTest::qWaitFor([&windows] { return windows.processes().windows().isEmpty(); },
                               10000);
    }

private slots:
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
        QCOMPARE(logLines().count(QStringLiteral("started e1")), 1);
        QCOMPARE(logLines().count(QStringLiteral("focus")), 2);

        const WindowProcess wall = *windows->findLiveWallWindow(QStringLiteral("e1"));
        QVERIFY(LiveWallWindowArgument::isForEvent(wall.argumentText, QStringLiteral("e1")));
        QVERIFY(!windows->findLiveWallWindow(QStringLiteral("e2")));
        test::wait(windows->closeLiveWallWindow(QStringLiteral("e1")));
        QVERIFY(waitUntilEmpty(*windows));
        const QStringList lines = logLines();
        QCOMPARE(lines.mid(lines.size() - 2), (QStringList{QStringLiteral("stop refreshing"),
                                                           QStringLiteral("closeCurrentWindow")}));
    }

    void anotherEventGetsAWallOfItsOwn() {
        auto windows = makeWindows();
        test::wait(windows->openLiveWallWindow(eventWithId(QStringLiteral("a"))));
        test::wait(windows->openLiveWallWindow(eventWithId(QStringLiteral("b"))));
        QCOMPARE(windows->processes().windows().size(), 2);
        test::wait(windows->closeLiveWallWindow(QStringLiteral("a")));
        QVERIFY(QTest::qWaitFor([&] { return windows->processes().windows().size() == 1; }, 10000));
        QVERIFY(windows->findLiveWallWindow(QStringLiteral("b")));
        test::wait(windows->closeLiveWallWindow(QStringLiteral("b")));
        QVERIFY(waitUntilEmpty(*windows));
    }

    void aWallThatDoesNotAnswerIsEnded() {
        auto windows = makeWindows();
        windows->processes().setLeadingArguments({QStringLiteral("--silent")});
        windows->processes().setTiming({.startTimeout = std::chrono::milliseconds(600),
                                        .messageTimeout = std::chrono::milliseconds(300),
                                        .terminateTimeout = std::chrono::milliseconds(1000)});
        test::wait(windows->openLiveWallWindow(eventWithId(QStringLiteral("mute"))));
        QVERIFY(QTest::qWaitFor([this] { return logLines().contains("started mute"); }, 10000));
        // Still running, so a second open does not start a second wall.
        test::wait(windows->openLiveWallWindow(eventWithId(QStringLiteral("mute"))));
        QCOMPARE(windows->processes().windows().size(), 1);
        test::wait(windows->closeLiveWallWindow(QStringLiteral("mute")));
        QVERIFY(waitUntilEmpty(*windows));
        QVERIFY(!logLines().contains(QStringLiteral("closeCurrentWindow")));
    }

    void anEndedWallIsOpenedAgain() {
        auto windows = makeWindows();
        const EventModel event = eventWithId(QStringLiteral("again"));
        test::wait(windows->openLiveWallWindow(event));
        test::wait(windows->closeLiveWallWindow(event.eventId()));
        QVERIFY(waitUntilEmpty(*windows));
        test::wait(windows->openLiveWallWindow(event));
        QCOMPARE(windows->processes().windows().size(), 1);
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
