#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkReply;

namespace glimmora {

// The time limits of one network reply through its phases: connecting, waiting for the
// answer's head once the request is out, and reading the body; optionally the whole request.
// Reports the first limit that runs out, once; the caller decides what that means and aborts.
class ReplyDeadlines : public QObject {
    Q_OBJECT

public:
    enum class Limit { Connect, Head, Body, Overall };
    struct Limits {
        std::chrono::milliseconds connect;
        std::chrono::milliseconds head;
        // From the head to the body's end, or between two pieces when bodyProgress() is called.
        std::chrono::milliseconds body;
        std::optional<std::chrono::milliseconds> overall;
    };

    // Starts the connect and overall limits at once.
    ReplyDeadlines(QNetworkReply* reply, Limits limits, std::function<void(Limit)> expired);

    // A piece of the body came: the body limit starts again.
    void bodyProgress();
    // The reply has ended: no limit runs out any more.
    void stop();

private:
    enum class Phase { Connecting, AwaitingHead, ReadingBody };

    void connected();
    void headArrived();
    void runOut(Limit limit);

    Phase m_phase = Phase::Connecting;
    bool m_ranOut = false;
    std::function<void(Limit)> m_expired;
    QTimer m_connect;
    QTimer m_head;
    QTimer m_body;
    QTimer m_overall;
};

} // namespace glimmora
