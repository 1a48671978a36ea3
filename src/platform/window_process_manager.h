#pragma once

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class QProcess;

namespace glimmora {

// One window this process started in a process of its own.
struct WindowProcess {
    quint64 id = 0;
    QString argumentText;
    QString endpointName;
    qint64 processId = 0;
    // Still starting: the process runs but its window may not listen for messages yet.
    bool starting = true;
};

// Starts windows as processes of the same executable ("--window-argument TEXT"), keeps the ones
// still running, sends them window messages, and ends them.
class WindowProcessManager : public QObject {
    Q_OBJECT

public:
    struct Timing {
        // How long a message may wait for a window that is still starting to listen.
        std::chrono::milliseconds startTimeout{15000};
        std::chrono::milliseconds messageTimeout{3000};
        // How long a terminated window may take to end before it is killed.
        std::chrono::milliseconds terminateTimeout{3000};
    };

    // Without an executable, the running program's own.
    explicit WindowProcessManager(QString executable = {}, QObject* parent = nullptr);
    ~WindowProcessManager() override;

    void setTiming(Timing timing) { m_timing = timing; }
    const Timing& timing() const { return m_timing; }
    // Arguments put before "--window-argument", e.g. for a test's helper program.
    void setLeadingArguments(QStringList arguments) { m_leadingArguments = std::move(arguments); }

    // Windows started and not yet ended, in the order they were opened.
    QList<WindowProcess> windows() const;
    std::optional<WindowProcess> window(quint64 id) const;

    // Starts the window's process and returns its id at once; the window counts as starting
    // (and is found, so it is never started twice) until it answers its first message; messages
    // wait for it to listen until the start time-out has passed since it was opened.
    quint64 open(const QString& argumentText, const QString& endpointName);

    // Sends one message, waiting while the window is still starting; raises an AppError when
    // the window is gone or does not answer "true".
    QCoro::Task<> send(quint64 id, QString method);

    // Lets the window's process take the foreground (Windows keeps the foreground from
    // processes the user did not start otherwise).
    void grantForeground(quint64 id) const;

    // Sends the close message and waits for the process to end; when the message fails, or the
    // window does not end within the terminate time-out, terminates the process and then kills
    // it. Gives the message's failure, if any, for the caller's log.
    QCoro::Task<std::optional<QString>> close(quint64 id, QString closeMethod);
    // Ends a window that does not answer: terminates its process, then kills it.
    QCoro::Task<> terminate(quint64 id);

signals:
    void windowEnded(quint64 id);

private:
    struct Entry {
        WindowProcess window;
        QProcess* process = nullptr;
        // Until then a window that does not listen yet is waited for.
        QDeadlineTimer startDeadline;
    };

    Entry* find(quint64 id);
    const Entry* find(quint64 id) const;
    void forget(quint64 id);
    QCoro::Task<> end(QProcess* process, bool terminateAtOnce);

    QString m_executable;
    QStringList m_leadingArguments;
    Timing m_timing;
    QList<Entry> m_entries;
    quint64 m_nextId = 1;
};

} // namespace glimmora
