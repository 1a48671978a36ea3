/*
 * Finds, opens, messages and ends the wall window of an event from the operator's side. A wall is
 * looked for first among the windows of the process manager, by its argument text, and then
 * through the registration file, which also reveals a wall another operator application left
 * running. The first kind is messaged through the manager, the second directly at the endpoint
 * derived from user and event id. Join codes are remembered per event and sent one at a time. The
 * coroutines can outlive this object, so they hold a QPointer and check it after waiting, before
 * they use members again.
 */
#include "livewall/live_wall_windows.h"

#include "base/app_error.h"
#include "base/background.h"
#include "livewall/live_wall_window_argument.h"
#include "platform/foreign_process.h"
#include "platform/window_message_client.h"
#include "platform/window_message_server.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>

namespace glimmora {

// An empty path stands for the running application itself. The process manager is built from
// m_executable, so that member must be declared before it.
LiveWallWindows::LiveWallWindows(QString executable, QObject* parent)
    : QObject(parent),
      m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable),
      m_processes(m_executable) {}

// The lambda copies the id and the path, so the disk work never touches this object, which may be
// gone when the result arrives. Callers check for that before they go on.
QCoro::Task<std::optional<LiveWallRegistration::Wall>>
LiveWallWindows::lookUpRegisteredWall(QString eventId) {
    // The registration is a file: looked at off the UI thread, like any other. Named before it
    // is awaited (see runInBackground).
    auto lookUp = [eventId, executable = m_executable] {
        return LiveWallRegistration::find(eventId, executable);
    };
    co_return co_await runOnDisk(std::move(lookUp));
}

// The operator application and the wall each compute this name, so both must see the same user
// variable and event id. The line break keeps pairs apart: user "ab" with event "c" and user "a"
// with event "bc" hash differently. Of the 64 hex digits 32 are kept, which with the 19 characters
// in front makes a name of 51.
QString LiveWallWindows::endpointNameFor(const QString& eventId) {
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) {
        user = qEnvironmentVariable("USER");
    }
    // Hashed: event ids and user names may hold characters an endpoint name may not, and a
    // Unix socket path is short.
    const QByteArray digest = QCryptographicHash::hash((user + QChar(u'\n') + eventId).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return QStringLiteral("glimmora-live-wall-") + QString::fromLatin1(digest.toHex().left(32));
}

// Reads the registration on the calling thread, unlike lookUpRegisteredWall(), and needs no
// instance.
std::optional<qint64> LiveWallWindows::registeredWallProcess(const QString& eventId,
                                                             const QString& executable) {
    const std::optional<LiveWallRegistration::Wall> wall = LiveWallRegistration::find(
        eventId, executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable);
    if (!wall) {
        return std::nullopt;
    }
    return wall->processId;
}

bool LiveWallWindows::isLiveWallWindowForEvent(const WindowProcess& window,
                                               const QString& eventId) {
    return LiveWallWindowArgument::isForEvent(window.argumentText, eventId);
}

std::optional<WindowProcess> LiveWallWindows::findLiveWallWindow(const QString& eventId) const {
    for (const WindowProcess& window : m_processes.windows()) {
        if (isLiveWallWindowForEvent(window, eventId)) {
            return window;
        }
    }
    return std::nullopt;
}

// Brings a running wall to the front, or opens one when none answers. A second call for the same
// event while the first still waits returns at once, so a double click cannot open two walls. The
// event is taken by value because it is needed again after the waits.
QCoro::Task<> LiveWallWindows::openLiveWallWindow(EventModel event) {
    const QString eventId = event.eventId();
    if (m_opening.contains(eventId)) {
        co_return;
    }
    m_opening.insert(eventId);
    QPointer<LiveWallWindows> self(this);
    // Clears the mark on every way out, exceptions included; otherwise the event could never be
    // opened again.
    const auto done = qScopeGuard([self, eventId] {
        if (self) {
            self->m_opening.remove(eventId);
        }
    });

    const auto notFocused = [](const AppError& error) {
        qDebug().noquote() << "Existing Live Wall window could not be focused:" << error.text();
    };
    const std::optional<WindowProcess> existing = findLiveWallWindow(eventId);
    std::optional<LiveWallRegistration::Wall> orphan;
    if (!existing) {
        orphan = co_await lookUpRegisteredWall(eventId);
        if (!self) {
            co_return;
        }
    }
    if (existing) {
        // Granted before the message is sent, because the wall tries to take focus while it
        // handles that message.
        m_processes.grantForeground(existing->id);
        try {
            co_await m_processes.send(existing->id, focusMethod);
            co_return;
        } catch (const AppError& error) {
            notFocused(error);
        }
        // A wall that does not answer is ended before another takes its place, never doubled.
        if (!self) {
            co_return;
        }
        co_await self->m_processes.terminate(existing->id);
    } else if (orphan) {
        // Left running by an operator application that ended without closing it.
        ForeignProcess::allowForeground(orphan->processId);
        try {
            co_await WindowMessageClient::send(endpointNameFor(eventId), focusMethod,
                                               self->m_processes.timing().messageTimeout);
            // It may show a code of another session, or none.
            if (self) {
                co_await self->tellJoinCode(eventId);
            }
            co_return;
        } catch (const AppError& error) {
            notFocused(error);
        }
        if (!self) {
            co_return;
        }
        // Not asked to close first: it has just failed to answer the focus message.
        co_await self->endRegisteredWall(eventId, *orphan, false);
    }
    if (!self) {
        co_return;
    }

    const QString argumentText = LiveWallWindowArgument::forEvent(event).toText();
    const quint64 id = self->m_processes.open(argumentText, endpointNameFor(eventId));
    self->m_processes.grantForeground(id);
    try {
        co_await self->m_processes.send(id, focusMethod);
    } catch (const AppError&) {
        // The wall takes focus by itself when it starts.
    }
    // The code shown from the start, once the wall listens.
    if (self && self->m_joinCodes.contains(eventId)) {
        co_await self->tellJoinCode(eventId);
    }
}

// Remembers the code even while no wall runs, so that openLiveWallWindow() can send it later.
QCoro::Task<> LiveWallWindows::setJoinCode(QString eventId, std::optional<QString> link) {
    const bool shown = m_joinCodes.contains(eventId);
    // Nothing to do when the same link is already stored, or when there is none and none is asked
    // for. The test of shown matters for an empty link: value() also gives an empty string for an
    // unknown event.
    if (link ? m_joinCodes.value(eventId) == *link && shown : !shown) {
        co_return;
    }
    if (link) {
        m_joinCodes.insert(eventId, *link);
    } else {
        m_joinCodes.remove(eventId);
    }
    co_await tellJoinCode(eventId);
}

std::optional<QString> LiveWallWindows::joinCode(const QString& eventId) const {
    const auto found = m_joinCodes.constFind(eventId);
    if (found == m_joinCodes.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

// Checks the finished message with the parser the wall uses. A link that fails gives the hide
// message, so that an earlier code does not stay on the wall in its place.
QString LiveWallWindows::joinCodeMessage(const std::optional<QString>& link) {
    if (link) {
        const QString message = showJoinCodeMethod + QChar(u' ') + *link;
        if (joinLinkOf(message)) {
            return message;
        }
        qDebug().noquote() << "Join link not shown on the Live Wall:" << *link;
    }
    return hideJoinCodeMethod;
}

std::optional<QString> LiveWallWindows::joinLinkOf(const QString& message) {
    const QString prefix = showJoinCodeMethod + QChar(u' ');
    // The limit counts the UTF-8 bytes of the whole message, prefix included, not just the link.
    if (!message.startsWith(prefix) ||
        message.toUtf8().size() > WindowMessageServer::maxLineBytes) {
        return std::nullopt;
    }
    const QString link = message.mid(prefix.size());
    // Only what a guest's phone opens: a plain web link of printable characters.
    const QUrl url(link, QUrl::StrictMode);
    // Leaves out control characters, the space and everything beyond ASCII. An empty link passes
    // this test, but fails on the missing scheme and host below.
    const bool printable = std::all_of(
        link.begin(), link.end(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
    if (!printable || !url.isValid() || url.scheme() != QStringLiteral("http") ||
        url.host().isEmpty()) {
        return std::nullopt;
    }
    return link;
}

// Returning does not mean that the code has arrived: a call made during another one only leaves a
// note for it. If A is being sent while B and then C are set, the running call goes round once
// more and sends C; B is skipped. A failed send is logged and repeated only if such a note exists.
QCoro::Task<> LiveWallWindows::tellJoinCode(QString eventId) {
    // One message at a time per wall, the latest code last: two quick refreshes never leave the
    // older code on the wall.
    if (m_telling.contains(eventId)) {
        m_tellAgain.insert(eventId);
        co_return;
    }
    m_telling.insert(eventId);
    QPointer<LiveWallWindows> self(this);
    const auto done = qScopeGuard([self, eventId] {
        if (self) {
            self->m_telling.remove(eventId);
        }
    });
    do {
        // Cleared before the code is read, with no wait in between: a change before this point is
        // in the message, and a later one leaves a new note. Clearing after the send would lose
        // changes made while it waited.
        m_tellAgain.remove(eventId);
        const QString message = joinCodeMessage(joinCode(eventId));
        try {
            if (const std::optional<WindowProcess> window = findLiveWallWindow(eventId)) {
                co_await m_processes.send(window->id, message);
            } else if (co_await self->lookUpRegisteredWall(eventId)) {
                if (!self) {
                    co_return;
                }
                co_await WindowMessageClient::send(endpointNameFor(eventId), message,
                                                   m_processes.timing().messageTimeout);
            }
        } catch (const AppError& error) {
            qDebug().noquote() << "Live Wall window not told the join code:" << error.text();
        }
        // Checked before the loop condition, which reads a member.
        if (!self) {
            co_return;
        }
    } while (m_tellAgain.contains(eventId));
}

// Closes the manager's own wall first, then looks for a registered one, since the two may be
// different processes.
QCoro::Task<> LiveWallWindows::closeLiveWallWindow(QString eventId) {
    QPointer<LiveWallWindows> self(this);
    // The process already dealt with. Its registration may still be found below, and must not lead
    // to a second attempt to end it.
    QSet<qint64> own;
    if (const std::optional<WindowProcess> window = findLiveWallWindow(eventId)) {
        own.insert(window->processId);
        const std::optional<QString> failure = co_await m_processes.close(window->id, closeMethod);
        if (failure) {
            qDebug().noquote() << "Could not close Live Wall window cleanly:" << *failure;
        }
        if (!self) {
            co_return;
        }
    }
    // A wall left running by an operator application that ended without closing it.
    const std::optional<LiveWallRegistration::Wall> orphan =
        co_await self->lookUpRegisteredWall(eventId);
    if (!self) {
        co_return;
    }
    if (orphan && !own.contains(orphan->processId)) {
        co_await self->endRegisteredWall(eventId, *orphan, true);
    }
}

QCoro::Task<> LiveWallWindows::notifyModerationChanged(QString eventId) {
    co_await tellWall(std::move(eventId), moderationChangedMethod, QStringLiteral("moderation"));
}

// True when a wall was found and the send raised no error; false when there was none or it failed.
QCoro::Task<bool> LiveWallWindows::notifyDesignChanged(QString eventId) {
    co_return co_await tellWall(std::move(eventId), designChangedMethod,
                                QStringLiteral("new design"));
}

// Needs no queue like tellJoinCode(): the message carries no value that could be out of date, it
// only has the wall read again. The last parameter is used for the log alone.
QCoro::Task<bool> LiveWallWindows::tellWall(QString eventId, QString method, QString what) {
    try {
        if (const std::optional<WindowProcess> window = findLiveWallWindow(eventId)) {
            co_await m_processes.send(window->id, method);
            co_return true;
        }
        QPointer<LiveWallWindows> self(this);
        const std::optional<LiveWallRegistration::Wall> orphan =
            co_await lookUpRegisteredWall(eventId);
        if (!self || !orphan) {
            co_return false;
        }
        co_await WindowMessageClient::send(endpointNameFor(eventId), method,
                                           m_processes.timing().messageTimeout);
        co_return true;
    } catch (const AppError& error) {
        qWarning().noquote() << "Live Wall window not told of the" << what + ":" << error.text();
    }
    co_return false;
}

// Ends a wall that is reachable only through its registration. With ask set it gets the close
// message and up to terminateTimeout to go; if that fails, or without ask, the process is killed
// and waited for once more. The result tells whether the registration stopped naming that process.
QCoro::Task<bool> LiveWallWindows::endRegisteredWall(QString eventId,
                                                     LiveWallRegistration::Wall wall, bool ask) {
    QPointer<LiveWallWindows> self(this);
    const WindowProcessManager::Timing timing = m_processes.timing();
    if (ask) {
        try {
            co_await WindowMessageClient::send(endpointNameFor(eventId), closeMethod,
                                               timing.messageTimeout);
            if (!self) {
                co_return false;
            }
            // An answer to the close message is not the end yet, as the wall replies before its
            // window is closed. The registration shows when it has gone.
            const bool closed = co_await self->waitForRegistrationGone(eventId, wall.processId,
                                                                       timing.terminateTimeout);
            if (closed) {
                co_return true;
            }
        } catch (const AppError& error) {
            qDebug().noquote() << "Could not close Live Wall window cleanly:" << error.text();
        }
        if (!self) {
            co_return false;
        }
    }
    // Only the very process that registered, looked at again right before: its id may have
    // passed to another process meanwhile. It may have ended meanwhile too: a failed kill is
    // judged by the registration alone.
    ForeignProcess::killIf(wall.processId, wall.identity);
    const bool ended =
        co_await self->waitForRegistrationGone(eventId, wall.processId, timing.terminateTimeout);
    if (!ended) {
        qDebug().noquote() << "Could not end the Live Wall window process" << wall.processId;
    }
    co_return ended;
}

// True once the registration is missing or names another process, and also when this object has
// gone, so a caller that continues must check that itself.
QCoro::Task<bool> LiveWallWindows::waitForRegistrationGone(QString eventId, qint64 processId,
                                                           std::chrono::milliseconds timeout) {
    QPointer<LiveWallWindows> self(this);
    const QDeadlineTimer deadline(timeout);
    while (true) {
        const std::optional<LiveWallRegistration::Wall> registered =
            co_await lookUpRegisteredWall(eventId);
        if (!self || !registered || registered->processId != processId) {
            co_return true;
        }
        // Tested after the look-up, so even a timeout of 0 looks once. With 250 ms and quick
        // look-ups, the file is read at about 0, 100, 200 and 300 ms before giving up.
        if (deadline.hasExpired()) {
            co_return false;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
}

} // namespace glimmora
