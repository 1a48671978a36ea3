/*
 * Runs exit requests and window-close messages through the controller with a stop operation that
 * takes 30 ms, and checks that the answer waits for that stop or carries its failure. Channel
 * tests install a handler that captures the test's locals by reference, so they clear it before
 * those locals go away. test::wait runs each coroutine to its end and hands back its result or
 * exception.
 */
#include "base/app_error.h"
#include "server/app_server_lifecycle_controller.h"
#include "support/test_support.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimer>

using namespace glimmora;

namespace {

// A stop operation that takes a while, as a server telling its devices does.
struct SlowStop {
    int started = 0;
    int finished = 0;
    bool fail = false;

    // The lambda holds this, so a SlowStop must outlive the controller using it. The tests declare
    // it first, which makes it the last destroyed.
    AppServerLifecycleController::StopServer operation() {
        return [this]() -> QCoro::Task<> {
            ++started;
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(30);
            // A caller that did not wait would see started at 1 and finished still at 0 here.
            co_await timer;
            ++finished;
            if (fail) {
                throw AppError::state(QStringLiteral("stop failed"));
            }
        };
    }
};

} // namespace

class TestAppServerLifecycleController : public QObject {
    Q_OBJECT

private slots:
    void exitWaitsForTheServerToStop() {
        SlowStop stop;
        AppServerLifecycleController controller(stop.operation());
        // The coroutine reads its captures through this lambda object, so it is kept in a named
        // local until the wait ends.
        const auto flow = [&]() -> QCoro::Task<bool> {
            const ExitResponse response = co_await controller.handleExitRequested();
            co_return response == ExitResponse::Exit&& stop.finished == 1;
        };
        QVERIFY(test::wait(flow()));
    }

    void closeMessageStopsTheServerBeforeTheReply() {
        SlowStop stop;
        AppServerLifecycleController controller(stop.operation());
        NativeMethodChannel& channel = NativeMethodChannel::named(controller.channelName);
        channel.setMethodCallHandler(
            [&](MethodCall call) { return controller.handleNativeMethodCall(std::move(call)); });
        const auto flow = [&]() -> QCoro::Task<int> {
            const MethodCall call{"primaryWindowCloseRequested", {}};
            const MethodReply reply = co_await channel.invoke(call);
            // -1 cannot be a stop count, so a failed reply stays distinct from a success sent too
            // early, which gives 0.
            co_return reply.kind == MethodReply::Kind::Success ? stop.finished : -1;
        };
        QCOMPARE(test::wait(flow()), 1);
        channel.setMethodCallHandler({});
    }

    void unknownMethodsAreNotImplemented() {
        SlowStop stop;
        AppServerLifecycleController controller(stop.operation());
        NativeMethodChannel& channel = NativeMethodChannel::named(controller.channelName);
        channel.setMethodCallHandler(
            [&](MethodCall call) { return controller.handleNativeMethodCall(std::move(call)); });
        const MethodReply reply = test::wait(channel.invoke(MethodCall{"minimize", {}}));
        QCOMPARE(reply.kind, MethodReply::Kind::NotImplemented);
        QCOMPARE(reply.errorMessage, QStringLiteral("Unknown lifecycle method: minimize"));
        // An unknown method must be refused without touching the server.
        QCOMPARE(stop.started, 0);
        channel.setMethodCallHandler({});
        // With the handler cleared, even a known method gets NotImplemented.
        QCOMPARE(test::wait(channel.invoke({"primaryWindowCloseRequested", {}})).kind,
                 MethodReply::Kind::NotImplemented);
    }

    void stopFailuresReachTheCaller() {
        SlowStop stop;
        stop.fail = true;
        AppServerLifecycleController controller(stop.operation());
        NativeMethodChannel& channel = NativeMethodChannel::named(controller.channelName);
        channel.setMethodCallHandler(
            [&](MethodCall call) { return controller.handleNativeMethodCall(std::move(call)); });
        const MethodReply reply = test::wait(channel.invoke({"primaryWindowCloseRequested", {}}));
        QCOMPARE(reply.kind, MethodReply::Kind::Error);
        QCOMPARE(reply.errorMessage, QStringLiteral("Bad state: stop failed"));
        channel.setMethodCallHandler({});

        // A direct call has no reply to carry the error, so the exception itself must come out of
        // the wait.
        bool raised = false;
        try {
            test::wait(controller.handleExitRequested());
        } catch (const AppError&) {
            raised = true;
        }
        QVERIFY(raised);
    }
};

QTEST_GUILESS_MAIN(TestAppServerLifecycleController)
#include "test_app_server_lifecycle_controller.moc"
