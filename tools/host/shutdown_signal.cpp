#include "shutdown_signal.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace glimmora {

namespace {

std::atomic<ShutdownSignal*> instance = nullptr;

// Asks the main thread to stop, if the host still listens.
void requestOnMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [] {
            if (ShutdownSignal* signal = instance.load()) {
                emit signal->requested();
            }
        },
        Qt::QueuedConnection);
}

// The line "stop" on standard input: the way another program stops the host on Windows, where
// a console program gets no signal it could send. The end of the input is no request (a host
// started in the background reads an empty input).
void watchStandardInput() {
    std::thread([] {
        char line[64];
        while (std::fgets(line, sizeof line, stdin)) {
            line[std::strcspn(line, "\r\n")] = 0;
            if (std::strcmp(line, "stop") == 0) {
                requestOnMainThread();
            }
        }
    }).detach();
}

#ifdef Q_OS_WIN
BOOL WINAPI consoleHandler(DWORD) {
    requestOnMainThread();
    return TRUE;
}
#else
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: the notifier wakes the main thread.
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}
#endif

} // namespace

ShutdownSignal::ShutdownSignal(QObject* parent) : QObject(parent) {
    instance = this;
    watchStandardInput();
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(consoleHandler, TRUE);
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
        m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            char byte = 0;
            [[maybe_unused]] const auto bytesRead = ::read(signalPipe[0], &byte, 1);
            emit requested();
        });
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
#endif
}

ShutdownSignal::~ShutdownSignal() {
    instance = nullptr;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(consoleHandler, FALSE);
#else
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
#endif
}

} // namespace glimmora
