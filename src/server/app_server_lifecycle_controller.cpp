/*
 * Both handlers wait for the server's stop before they answer, so the host learns the result only
 * afterwards. An unknown method throws before anything is stopped.
 */
#include "server/app_server_lifecycle_controller.h"

namespace glimmora {

QCoro::Task<ExitResponse> AppServerLifecycleController::handleExitRequested() {
    // The local copy keeps the callable alive while its coroutine is suspended.
    const StopServer stop = m_stopServer;
    co_await stop();
    co_return ExitResponse::Exit;
}

QCoro::Task<QVariant> AppServerLifecycleController::handleNativeMethodCall(MethodCall call) {
    if (call.method != u"primaryWindowCloseRequested") {
        throw MethodNotImplemented(QStringLiteral("Unknown lifecycle method: ") + call.method);
    }
    const StopServer stop = m_stopServer;
    co_await stop();
    co_return QVariant();
}

} // namespace glimmora
