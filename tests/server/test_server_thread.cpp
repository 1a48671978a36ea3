/*
 * Runs a LocalEventServer through ServerThread and checks which thread its work runs on, how
 * errors come back and that it answers HTTP. Work goes in as a lambda through call(), runs where
 * the server lives, and its result or exception comes back through test::wait. An event has to be
 * configured before start(), and the port is known only after it.
 */
#include "base/app_error.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"
#include "support/server_test_client.h"
#include "support/test_support.h"

#include <QTest>
#include <QThread>

using namespace glimmora;
using test::ServerTestClient;

class TestServerThread : public QObject {
    Q_OBJECT

private slots:
    void callsRunOnTheServersThreadAndResumeHere() {
        ServerThread host(std::make_unique<LocalEventServer>(0));
        QThread* const here = QThread::currentThread();
        QThread* ran = nullptr;
        // The lambda runs on the other thread while this one waits, so it can write to the local
        // `ran` by reference.
        const int port = test::wait(host.call([&ran](LocalEventServer& server) {
            ran = QThread::currentThread();
            return server.port();
        }));
        // Not started yet, so the port is still the 0 it was made with.
        QCOMPARE(port, 0);
        QVERIFY(ran != nullptr);
        QVERIFY(ran != here);
        QCOMPARE(ran, host.server()->thread());
        QCOMPARE(QThread::currentThread(), here);
    }

    void errorsReachTheCaller() {
        ServerThread host(std::make_unique<LocalEventServer>(0));
        const auto startWithoutEvent = [](LocalEventServer& server) { return server.start(); };
        try {
            test::wait(host.call(startWithoutEvent));
            QFAIL("started without an event");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("Bad state: Cannot start the server for a closed or "
                                              "inactive event."));
        }
        // Thrown on the server's thread and caught on this one, with type and text kept; the text
        // gains the "Exception: " prefix.
        const auto raise = [](LocalEventServer&) { throw AppError::plain(QStringLiteral("no")); };
        try {
            test::wait(host.call(raise));
            QFAIL("the error was lost");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("Exception: no"));
        }
    }

    // The server answers from its own thread while this one only waits in its event loop.
    void servesRequestsFromItsThread() {
        ServerThread host(std::make_unique<LocalEventServer>(0));
        const auto start = [](LocalEventServer& server) {
            server.configureEvent({.eventId = QStringLiteral("E1"),
                                   .eventName = QStringLiteral("Spring Gala"),
                                   .clientName = QStringLiteral("Acme"),
                                   .eventFolderPath = QStringLiteral("/events/Gala"),
                                   .isActive = true});
            return server.start();
        };
        test::wait(host.call(start));
        // Made with port 0, the server has a real port only once started, so it is asked for here.
        const int port = test::wait(host.call([](LocalEventServer& s) { return s.port(); }));
        QVERIFY(port > 0);
        ServerTestClient client(port);
        const test::HttpResult health = client.get(QStringLiteral("/health"));
        QCOMPARE(health.status, 200);
        test::wait(host.call([](LocalEventServer& server) { return server.stop(); }));
        QVERIFY(!test::wait(host.call([](LocalEventServer& s) { return s.isListening(); })));
    }
};

QTEST_GUILESS_MAIN(TestServerThread)
#include "test_server_thread.moc"
