#pragma once

#include "event/event_model.h"
#include "livewall/live_wall_registration.h"
#include "platform/window_process_manager.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace glimmora {

// The live walls of the operator application, one process each, and how it opens, focuses and
// closes them. Each wall registers itself under its event, so a wall left running by an
// operator application that ended without closing it is found again, and focused or closed,
// by the next one.
class LiveWallWindows : public QObject {
    Q_OBJECT

public:
    static inline const QString focusMethod = QStringLiteral("focus_live_wall");
    static inline const QString closeMethod = QStringLiteral("close_live_wall");
    static inline const QString moderationChangedMethod = QStringLiteral("moderation_changed");
    static inline const QString designChangedMethod = QStringLiteral("design_changed");
    // "show_join_code <link>" or "hide_join_code".
    static inline const QString showJoinCodeMethod = QStringLiteral("show_join_code");
    static inline const QString hideJoinCodeMethod = QStringLiteral("hide_join_code");

    // Without an executable, the running program's own.
    explicit LiveWallWindows(QString executable = {}, QObject* parent = nullptr);

    WindowProcessManager& processes() { return m_processes; }

    // The message endpoint of an event's wall, the same in the operator application and in the
    // wall: named after the user (so that two users of one PC never meet) and the event.
    static QString endpointNameFor(const QString& eventId);

    // The process of the wall registered under the event, if one runs as it registered and
    // runs `executable` (the running program's own when empty), whoever started it
    // (LiveWallRegistration).
    static std::optional<qint64> registeredWallProcess(const QString& eventId,
                                                       const QString& executable = {});

    static bool isLiveWallWindowForEvent(const WindowProcess& window, const QString& eventId);
    // The first wall of the event, counting one that is still starting.
    std::optional<WindowProcess> findLiveWallWindow(const QString& eventId) const;

    // Focuses the event's wall, or starts one. A wall that does not answer is ended and
    // replaced, never doubled. A second open for the same event while one is under way does
    // nothing.
    QCoro::Task<> openLiveWallWindow(EventModel event);
    // Asks the event's wall to close; one that does not answer is ended.
    QCoro::Task<> closeLiveWallWindow(QString eventId);
    // Tells the event's wall, if one runs, that the operator hid, showed or approved photos, so
    // that it reads them again without waiting for its next pass. A wall that does not answer is
    // left alone (logged): its next pass catches up.
    QCoro::Task<> notifyModerationChanged(QString eventId);
    // Tells the event's wall, if one runs, that the event's design was saved, so that it draws
    // its photos in the new design. Whether a wall was told; one that does not answer is left
    // alone (logged).
    QCoro::Task<bool> notifyDesignChanged(QString eventId);

    // The join link the event's wall shows as a QR code, or nothing to show none. Told to the
    // wall that runs now and to every wall opened later; a wall that cannot be told is left be.
    QCoro::Task<> setJoinCode(QString eventId, std::optional<QString> link);
    std::optional<QString> joinCode(const QString& eventId) const;
    // The message that shows the link, or hides the code when there is none, or when the link
    // would not fit in one message or is not a plain web link.
    static QString joinCodeMessage(const std::optional<QString>& link);
    // The link a "show_join_code" message carries; nothing for any other message.
    static std::optional<QString> joinLinkOf(const QString& message);

private:
    // The wall registered under the event that runs this application's wall program.
    QCoro::Task<std::optional<LiveWallRegistration::Wall>> lookUpRegisteredWall(QString eventId);
    // Sends one message to the event's wall, own or left running; whether one was told.
    QCoro::Task<bool> tellWall(QString eventId, QString method, QString what);
    // Ends a wall this application did not start: asked to close first when `ask`, killed when
    // it does not end, if it is still the registered process right before. Whether it ended.
    QCoro::Task<bool> endRegisteredWall(QString eventId, LiveWallRegistration::Wall wall, bool ask);
    // Whether the wall's process let go of the event's registration within the time-out.
    QCoro::Task<bool> waitForRegistrationGone(QString eventId, qint64 processId,
                                              std::chrono::milliseconds timeout);

    // Sends the event's join code message to its wall, own or left running.
    QCoro::Task<> tellJoinCode(QString eventId);

    QString m_executable;
    WindowProcessManager m_processes;
    QSet<QString> m_opening;
    QHash<QString, QString> m_joinCodes;
    QSet<QString> m_telling;
    QSet<QString> m_tellAgain;
};

} // namespace glimmora
