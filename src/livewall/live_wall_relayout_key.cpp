/*
 * Picks out the R presses that should relay the wall out, by the time since the last accepted one.
 */
#include "livewall/live_wall_relayout_key.h"

#include <QElapsedTimer>
#include <Qt>

namespace glimmora {

namespace {

qint64 monotonicNowMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

} // namespace

LiveWallRelayoutKey::LiveWallRelayoutKey(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(&monotonicNowMs)) {}

LiveWallRelayoutKey::Outcome LiveWallRelayoutKey::handle(int key, Action action) {
    if (key != Qt::Key_R || action != Action::Down) {
        return Outcome::NotHandled;
    }
    const qint64 now = m_clock();
    // A swallowed press does not move the mark: presses at 0, 200 and 260 ms give Relayout,
    // Swallowed, Relayout.
    if (m_lastAcceptedMs && now - *m_lastAcceptedMs < minimumGapMs) {
        return Outcome::Swallowed;
    }
    m_lastAcceptedMs = now;
    return Outcome::Relayout;
}

} // namespace glimmora
