/*
 * Runs each window as a child process and keeps one entry for it from open until the process ends
 * or fails to start. Messages, closing and termination look the entry up by id, and the process's
 * own signals lead to forget, which drops it. The coroutines can outlive an entry, a process or
 * the manager itself, so they copy what they need before each wait and check guarded pointers
 * after it.
 */
#include "platform/window_process_manager.h"

#include "base/app_error.h"
#include "base/signal_wait.h"
#include "platform/foreign_process.h"
#include "platform/window_message_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDebug>
#include <QPointer>
#include <QProcess>

namespace glimmora {

namespace {

// Without this gap, attempts that fail at once would follow each other in a tight loop while a
// window starts.
constexpr std::chrono::milliseconds retryPause{100};

// Whether the process ended within the time-out.
QCoro::Task<bool> waitForEnd(QProcess* process, std::chrono::milliseconds timeout) {
    // The process may be deleted during the wait, and a deleted one counts as ended. The answer
    // comes from the state afterwards, so it holds whether the signal or the time-out ended the
    // wait.
    QPointer<QProcess> guarded(process);
    if (guarded->state() != QProcess::NotRunning) {
        co_await waitForSignal(guarded.data(), &QProcess::finished, timeout);
    }
    co_return !guarded || guarded->state() == QProcess::NotRunning;
}

} // namespace

WindowProcessManager::WindowProcessManager(QString executable, QObject* parent)
    : QObject(parent), m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath()
                                                         : std::move(executable)) {}

// Disconnecting comes first because the child processes are destroyed after m_entries, and a late
// finished signal would otherwise call forget on a list that is gone.
WindowProcessManager::~WindowProcessManager() {
    // The windows end with the application that opened them, as its own windows would; the
    // processes are killed by their handles.
    for (Entry& entry : m_entries) {
        entry.process->disconnect(this);
    }
}

QList<WindowProcess> WindowProcessManager::windows() const {
    QList<WindowProcess> result;
    for (const Entry& entry : m_entries) {
        result.append(entry.window);
    }
    return result;
}

std::optional<WindowProcess> WindowProcessManager::window(quint64 id) const {
    if (const Entry* entry = find(id)) {
        return entry->window;
    }
    return std::nullopt;
}

// The id may already be unknown on return when the process could not start; windowEnded has then
// been emitted before the caller learns the id.
quint64 WindowProcessManager::open(const QString& argumentText, const QString& endpointName) {
    const quint64 id = m_nextId++;
    auto* process = new QProcess(this);
    process->setProgram(m_executable);
    process->setArguments(m_leadingArguments +
                          QStringList{QStringLiteral("--window-argument"), argumentText});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(process, &QProcess::finished, this, [this, id] { forget(id); });
    connect(process, &QProcess::errorOccurred, this, [this, id, process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            qDebug().noquote() << "Could not start window process:" << process->errorString();
            forget(id);
        }
    });
    // Added before start, which can report a failure at once: forget must find the entry to remove
    // it.
    m_entries.append({WindowProcess{id, argumentText, endpointName, 0, true}, process,
                      QDeadlineTimer(m_timing.startTimeout)});
    process->start();
    // Looked up again, since a failed start may have removed the entry.
    if (Entry* entry = find(id)) {
        entry->window.processId = process->processId();
    }
    return id;
}

void WindowProcessManager::forget(quint64 id) {
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].window.id == id) {
            // Deleted later because forget runs inside a signal of this very process. The entry
            // goes before windowEnded, so listeners no longer find the window.
            m_entries[i].process->deleteLater();
            m_entries.removeAt(i);
            emit windowEnded(id);
            return;
        }
    }
}

// The pointer leads into m_entries and is good only until the list changes, so it must not be kept
// across a co_await.
WindowProcessManager::Entry* WindowProcessManager::find(quint64 id) {
    for (Entry& entry : m_entries) {
        if (entry.window.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

const WindowProcessManager::Entry* WindowProcessManager::find(quint64 id) const {
    return const_cast<WindowProcessManager*>(this)->find(id);
}

QCoro::Task<> WindowProcessManager::send(quint64 id, QString method) {
    QPointer<WindowProcessManager> self(this);
    const auto messageTimeout = m_timing.messageTimeout;
    while (true) {
        // Each round searches anew, because the window or the manager may have gone during the
        // last wait.
        const Entry* entry = self ? self->find(id) : nullptr;
        if (!entry) {
            throw AppError::state(QStringLiteral("The window has ended"));
        }
        const QString endpoint = entry->window.endpointName;
        const bool starting = entry->window.starting;
        const QDeadlineTimer startDeadline = entry->startDeadline;
        try {
            co_await WindowMessageClient::send(endpoint, method, messageTimeout);
            if (self) {
                if (Entry* answered = self->find(id)) {
                    answered->window.starting = false;
                }
            }
            co_return;
        } catch (const AppError&) {
            // A window that is still starting may not listen yet: ask again until it does.
            if (!starting || startDeadline.hasExpired()) {
                throw;
            }
        }
        // The pause stands after the handler because C++ allows no co_await inside a catch block.
        co_await QCoro::sleepFor(retryPause);
    }
}

void WindowProcessManager::grantForeground(quint64 id) const {
    if (const Entry* entry = find(id)) {
        ForeignProcess::allowForeground(entry->process->processId());
    }
}

QCoro::Task<std::optional<QString>> WindowProcessManager::close(quint64 id, QString closeMethod) {
    QPointer<WindowProcessManager> self(this);
    Entry* entry = find(id);
    if (!entry) {
        co_return std::nullopt;
    }
    // Taken before sending, as the entry may be forgotten while the message is under way.
    QPointer<QProcess> process(entry->process);
    std::optional<QString> failure;
    try {
        co_await send(id, closeMethod);
    } catch (const AppError& error) {
        failure = error.text();
    }
    if (self && process) {
        co_await self->end(process, failure.has_value());
    }
    co_return failure;
}

QCoro::Task<> WindowProcessManager::terminate(quint64 id) {
    if (Entry* entry = find(id)) {
        co_await end(entry->process, true);
    }
}

// Touches no member after its first wait, so it can finish without the manager. With 3000 ms as
// the time-out, a window that took the close message gets up to three waits, 9 seconds in all; one
// terminated at once gets two.
QCoro::Task<> WindowProcessManager::end(QProcess* process, bool terminateAtOnce) {
    QPointer<QProcess> guarded(process);
    const auto terminateTimeout = m_timing.terminateTimeout;
    if (guarded->state() == QProcess::NotRunning) {
        co_return;
    }
    // A window that took the close message is given the time-out to close itself. (No
    // co_await inside a condition: README, Conventions.)
    if (!terminateAtOnce) {
        co_await waitForEnd(guarded.data(), terminateTimeout);
    }
    if (!guarded || guarded->state() == QProcess::NotRunning) {
        co_return;
    }
    // Terminate asks politely (and on Windows only reaches windows); kill cannot be refused.
    guarded->terminate();
    co_await waitForEnd(guarded.data(), terminateTimeout);
    if (guarded && guarded->state() != QProcess::NotRunning) {
        guarded->kill();
        co_await waitForEnd(guarded.data(), terminateTimeout);
    }
}

} // namespace glimmora
