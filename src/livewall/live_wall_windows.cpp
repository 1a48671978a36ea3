#include "livewall/live_wall_windows.h"

#include "base/app_error.h"
#include "livewall/live_wall_window_argument.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QPointer>
#include <QScopeGuard>

namespace glimmora {

LiveWallWindows::LiveWallWindows(QString executable, QObject* parent)
    : QObject(parent), m_processes(std::move(executable)) {}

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

QCoro::Task<> LiveWallWindows::openLiveWallWindow(EventModel event) {
    const QString eventId = event.eventId();
    if (m_opening.contains(eventId)) {
        co_return;
    }
    m_opening.insert(eventId);
    QPointer<LiveWallWindows> self(this);
    const auto done = qScopeGuard([self, eventId] {
        if (self) {
            self->m_opening.remove(eventId);
        }
    });

    if (const std::optional<WindowProcess> existing = findLiveWallWindow(eventId)) {
        m_processes.grantForeground(existing->id);
        try {
            co_await m_processes.send(existing->id, focusMethod);
            co_return;
        } catch (const AppError& error) {
            qDebug().noquote() << "Existing Live Wall window could not be focused:" << error.text();
        }
        // A wall whose process still runs is never doubled; only an ended one is replaced.
        if (!self || self->m_processes.window(existing->id)) {
            co_return;
        }
    }

    const QString argumentText = LiveWallWindowArgument::forEvent(event).toText();
    const quint64 id = m_processes.open(argumentText, endpointNameFor(eventId));
    m_processes.grantForeground(id);
    try {
        co_await m_processes.send(id, focusMethod);
    } catch (const AppError&) {
        // The wall takes focus by itself when it starts.
    }
}

QCoro::Task<> LiveWallWindows::closeLiveWallWindow(QString eventId) {
    const std::optional<WindowProcess> window = findLiveWallWindow(eventId);
    if (!window) {
        co_return;
    }
    const std::optional<QString> failure = co_await m_processes.close(window->id, closeMethod);
    if (failure) {
        qDebug().noquote() << "Could not close Live Wall window cleanly:" << *failure;
    }
}

} // namespace glimmora
