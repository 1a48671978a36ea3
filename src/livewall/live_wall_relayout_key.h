#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace glimmora {

// The wall's relayout key: R (either case) pressed down relays the wall out once. The window
// hands every key event to it twice (an application-wide listener and the focused wall both see
// it), so a press within 250 ms of the last accepted one is swallowed; held keys never repeat.
class LiveWallRelayoutKey {
public:
    enum class Action { Down, Repeat, Up };
    enum class Outcome { NotHandled, Swallowed, Relayout };
    // Milliseconds of a monotonic clock; injected so tests need not wait.
    using Clock = std::function<qint64()>;

    static constexpr qint64 minimumGapMs = 250;

    // Without a clock the process's monotonic clock is used.
    explicit LiveWallRelayoutKey(Clock clock = {});

    // `key` is a Qt::Key; letters arrive as their upper-case key whatever the shift state.
    Outcome handle(int key, Action action);

private:
    Clock m_clock;
    std::optional<qint64> m_lastAcceptedMs;
};

} // namespace glimmora
