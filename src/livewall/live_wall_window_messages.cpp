/*
 * Runs in the wall's process and turns messages arriving at the event's endpoint into callbacks.
 * The server passes a message to handle(), whose result tells whether it was taken; join code
 * messages are tried first, then focus, close and the two change notices. Closing takes a second
 * step: once the refreshing has stopped, a timer asks the desktop host over its method channel to
 * close the window.
 */
#include "livewall/live_wall_window_messages.h"

#include "livewall/live_wall_windows.h"
#include "platform/native_method_channel.h"

#include <QDebug>
#include <QTimer>

namespace glimmora {

namespace {

// Takes no parameters and touches no object, so it can run on after the timer's callback has
// dropped its task. A failure is logged and not tried again.
QCoro::Task<> askHostToClose() {
    const MethodReply reply =
        co_await NativeMethodChannel::named(LiveWallWindowMessages::channelName)
            .invoke({LiveWallWindowMessages::closeWindowMethod, {}});
    if (reply.kind != MethodReply::Kind::Success) {
        const QString error = reply.kind == MethodReply::Kind::NotImplemented
                                  ? QStringLiteral("not implemented")
                                  : reply.errorMessage;
        qDebug().noquote() << "Could not close the native Live Wall window:" << error;
    }
}

} // namespace

// Both callbacks must be set, since handle() calls them unchecked. The endpoint name comes from
// the same function the sending side uses, or the two would never meet.
LiveWallWindowMessages::LiveWallWindowMessages(const QString& eventId,
                                               std::function<void()> takeFocus,
                                               std::function<void()> stopRefreshing,
                                               QObject* parent)
    : QObject(parent), m_takeFocus(std::move(takeFocus)),
      m_stopRefreshing(std::move(stopRefreshing)),
      m_server(LiveWallWindows::endpointNameFor(eventId),
               [this](const QString& method) { return handle(method); }),
      m_registration(eventId) {}

void LiveWallWindowMessages::setModerationChangedHandler(std::function<void()> moderationChanged) {
    m_moderationChanged = std::move(moderationChanged);
}

void LiveWallWindowMessages::setDesignChangedHandler(std::function<void()> designChanged) {
    m_designChanged = std::move(designChanged);
}

bool LiveWallWindowMessages::listen() {
    if (m_server.listen()) {
        // Registered only once it listens: a registered wall that does not answer is taken for
        // a hung one.
        if (!m_registration.take()) {
            qDebug().noquote() << "Live Wall window not registered: another wall of the event "
                                  "runs, or there is no folder for it";
        }
        // Also true when the registration was not taken: the endpoint still answers messages.
        return true;
    }
    qDebug().noquote() << "Live Wall window messages unavailable:" << m_server.errorString();
    return false;
}

void LiveWallWindowMessages::setJoinCodeHandler(
    std::function<void(std::optional<QString>)> showJoinCode) {
    m_showJoinCode = std::move(showJoinCode);
}

bool LiveWallWindowMessages::handle(const QString& method) {
    if (m_showJoinCode) {
        if (method == LiveWallWindows::hideJoinCodeMethod) {
            m_showJoinCode(std::nullopt);
            return true;
        }
        if (const std::optional<QString> link = LiveWallWindows::joinLinkOf(method)) {
            m_showJoinCode(*link);
            return true;
        }
    }
    if (method == LiveWallWindows::focusMethod) {
        m_takeFocus();
        return true;
    }
    if (method == LiveWallWindows::closeMethod) {
        m_stopRefreshing();
        // The delay lets handle() return its answer before the host is asked. With this object as
        // context, the request is dropped if the object goes within the 100 ms.
        QTimer::singleShot(100, this, [] { askHostToClose(); });
        return true;
    }
    if (method == LiveWallWindows::moderationChangedMethod && m_moderationChanged) {
        m_moderationChanged();
        return true;
    }
    if (method == LiveWallWindows::designChangedMethod && m_designChanged) {
        m_designChanged();
        return true;
    }
    return false;
}

} // namespace glimmora
