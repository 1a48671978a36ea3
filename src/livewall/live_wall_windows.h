#pragma once

#include "event/event_model.h"
#include "platform/window_process_manager.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace glimmora {

// The live walls the operator application opened, one process each, and how it opens, focuses
// and closes them.
class LiveWallWindows : public QObject {
    Q_OBJECT

public:
    static inline const QString focusMethod = QStringLiteral("focus_live_wall");
    static inline const QString closeMethod = QStringLiteral("close_live_wall");

    // Without an executable, the running program's own.
    explicit LiveWallWindows(QString executable = {}, QObject* parent = nullptr);

    WindowProcessManager& processes() { return m_processes; }

    // The message endpoint of an event's wall, the same in the operator application and in the
    // wall: named after the user (so that two users of one PC never meet) and the event.
    static QString endpointNameFor(const QString& eventId);

    static bool isLiveWallWindowForEvent(const WindowProcess& window, const QString& eventId);
    // The first wall of the event, counting one that is still starting.
    std::optional<WindowProcess> findLiveWallWindow(const QString& eventId) const;

    // Focuses the event's wall, or starts one. A second open for the same event while one is
    // under way does nothing.
    QCoro::Task<> openLiveWallWindow(EventModel event);
    // Asks the event's wall to close; one that does not answer is ended.
    QCoro::Task<> closeLiveWallWindow(QString eventId);

private:
    WindowProcessManager m_processes;
    QSet<QString> m_opening;
};

} // namespace glimmora
