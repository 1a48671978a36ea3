#include "base/coroutine_wait_list.h"

#include <utility>

namespace glimmora {

void CoroutineWaitList::releaseAll() {
    // Taken out first: each handle is posted once, so no waiter can be resumed twice.
    const std::vector<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
    if (!m_context) {
        return;
    }
    for (const std::coroutine_handle<> waiter : waiters) {
        QMetaObject::invokeMethod(
            m_context, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

} // namespace glimmora
