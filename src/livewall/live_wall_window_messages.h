#pragma once

#include "livewall/live_wall_registration.h"
#include "platform/window_message_server.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace glimmora {

// The wall's side of its window messages: "focus_live_wall" takes focus; "close_live_wall" stops
// the refreshing at once and 100 ms later asks the host to close the window through
// "closeCurrentWindow" on the secondary window channel; "moderation_changed" has the photos read
// again at once, and "design_changed" the event's design, once their handlers are set;
// "show_join_code <link>" and "hide_join_code" show and
// hide the join code. Each answers true, anything else nothing.
class LiveWallWindowMessages : public QObject {
    Q_OBJECT

public:
    // The desktop host's channel and its method and message names are a contract with the host
    // and must not change.
    static inline const QString channelName = QStringLiteral("com.quorvel.event/secondary_window");
    static inline const QString closeWindowMethod = QStringLiteral("closeCurrentWindow");

    LiveWallWindowMessages(const QString& eventId, std::function<void()> takeFocus,
                           std::function<void()> stopRefreshing, QObject* parent = nullptr);

    // What "moderation_changed" does.
    void setModerationChangedHandler(std::function<void()> moderationChanged);
    // What "design_changed" does.
    void setDesignChangedHandler(std::function<void()> designChanged);

    // False (and logged) when the endpoint cannot be taken: the wall then runs without messages.
    // A wall that listens also registers itself under its event while it runs, so that an
    // operator application started after another one ended finds it.
    bool listen();
    // Given the join link to show, or nothing to hide the code. Without a handler the join code
    // messages are not taken.
    void setJoinCodeHandler(std::function<void(std::optional<QString>)> showJoinCode);

private:
    bool handle(const QString& method);

    std::function<void()> m_takeFocus;
    std::function<void()> m_stopRefreshing;
    std::function<void()> m_moderationChanged;
    std::function<void()> m_designChanged;
    std::function<void(std::optional<QString>)> m_showJoinCode;
    WindowMessageServer m_server;
    LiveWallRegistration m_registration;
};

} // namespace glimmora
