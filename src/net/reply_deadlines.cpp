/*
 * Runs one single-shot timer per phase of a network reply and moves between phases on the reply's
 * own signals: connect, then head, then body, with an optional timer over the whole. The phase
 * only moves forward, so repeated signals change nothing. The first timer to fire stops the others
 * and calls the expiry callback.
 */
#include "net/reply_deadlines.h"

#include <QNetworkReply>

namespace glimmora {

ReplyDeadlines::ReplyDeadlines(QNetworkReply* reply, Limits limits,
                               std::function<void(Limit)> expired)
    : m_expired(std::move(expired)) {
    for (auto [timer, limit, which] :
         {std::tuple{&m_connect, limits.connect, Limit::Connect},
          std::tuple{&m_head, limits.head, Limit::Head},
          std::tuple{&m_body, limits.body, Limit::Body},
          std::tuple{&m_overall, limits.overall.value_or(std::chrono::milliseconds(0)),
                     Limit::Overall}}) {
        timer->setSingleShot(true);
        timer->setInterval(limit);
        // Copied out of the binding: clang 14 cannot capture a structured binding.
        const Limit runOutLimit = which;
        connect(timer, &QTimer::timeout, this, [this, runOutLimit] { runOut(runOutLimit); });
    }
    // TLS is up once encrypted; a request that is out has its connection in any case.
    connect(reply, &QNetworkReply::encrypted, this, &ReplyDeadlines::connected);
    connect(reply, &QNetworkReply::requestSent, this, &ReplyDeadlines::connected);
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyDeadlines::headArrived);
    m_connect.start();
    // Without an overall limit the timer holds the placeholder interval of 0 and would fire at
    // once if it were started.
    if (limits.overall) {
        m_overall.start();
    }
}

void ReplyDeadlines::connected() {
    if (m_phase == Phase::Connecting) {
        m_phase = Phase::AwaitingHead;
        m_connect.stop();
        m_head.start();
    }
}

void ReplyDeadlines::headArrived() {
    // Tested against the last phase, not AwaitingHead, so a head that comes with no earlier signal
    // still moves on from Connecting.
    if (m_phase != Phase::ReadingBody) {
        m_phase = Phase::ReadingBody;
        m_connect.stop();
        m_head.stop();
        m_body.start();
    }
}

void ReplyDeadlines::bodyProgress() {
    if (m_phase == Phase::ReadingBody && !m_ranOut) {
        m_body.start();
    }
}

void ReplyDeadlines::stop() {
    for (QTimer* timer : {&m_connect, &m_head, &m_body, &m_overall}) {
        timer->stop();
    }
}

void ReplyDeadlines::runOut(Limit limit) {
    // A timer started after the first expiry, say by a late head, may still fire; it finds the
    // flag set and reports nothing.
    if (!m_ranOut) {
        m_ranOut = true;
        stop();
        m_expired(limit);
    }
}

} // namespace glimmora
