/*
 * Keeps a running total of reserved bytes against a fixed capacity, with a list of owners holding
 * room and a queue of those waiting. A request is either booked at once or queued with its
 * callback. Shrinking or releasing a reservation then serves the queue from the front, stopping at
 * the first entry that does not fit.
 */
#include "net/upload_body_budget.h"

#include <algorithm>

namespace glimmora {

std::deque<UploadBodyBudget::Holder>::iterator UploadBodyBudget::holderOf(const void* owner) {
    return std::find_if(m_holding.begin(), m_holding.end(),
                        [owner](const Holder& holder) { return holder.owner == owner; });
}

qint64 UploadBodyBudget::reservedBy(const void* owner) const {
    for (const Holder& holder : m_holding) {
        if (holder.owner == owner) {
            return holder.bytes;
        }
    }
    return 0;
}

bool UploadBodyBudget::fits(const void* owner, qint64 bytes) const {
    // The owner's own share is left out because `bytes` replaces it: with capacity 100, 80
    // reserved and 30 of that its own, it may go up to 50.
    const qint64 others = m_reserved - reservedBy(owner);
    return others == 0 || others + bytes <= m_capacity;
}

bool UploadBodyBudget::reserve(const void* owner, qint64 bytes, std::function<void()> granted) {
    bytes = std::clamp<qint64>(bytes, 0, m_capacity);
    // A newer request replaces the owner's queued one, whose callback is dropped without running.
    std::erase_if(m_waiting, [owner](const Waiter& waiter) { return waiter.owner == owner; });
    const auto held = holderOf(owner);
    if (held != m_holding.end()) {
        if (bytes <= held->bytes || fits(owner, bytes)) {
            const bool gaveBack = bytes < held->bytes;
            m_reserved += bytes - held->bytes;
            held->bytes = bytes;
            // `held` must not be used after this call, since callbacks run in it may change
            // m_holding.
            if (gaveBack) {
                grantWaiting();
            }
            return true;
        }
        // Waits before new owners: see grantWaiting.
        m_waiting.push_front({owner, bytes, std::move(granted)});
        return false;
    }
    // New owners queue behind those already waiting, so that a large body is not passed forever.
    if (m_waiting.empty() && fits(owner, bytes)) {
        m_reserved += bytes;
        m_holding.push_back({owner, bytes});
        return true;
    }
    m_waiting.push_back({owner, bytes, std::move(granted)});
    return false;
}

void UploadBodyBudget::release(const void* owner) {
    std::erase_if(m_waiting, [owner](const Waiter& waiter) { return waiter.owner == owner; });
    const auto held = holderOf(owner);
    if (held == m_holding.end()) {
        return;
    }
    m_reserved -= held->bytes;
    m_holding.erase(held);
    grantWaiting();
}

void UploadBodyBudget::grantWaiting() {
    // Owners that hold room already wait at the front, so they are served first.
    while (!m_waiting.empty() && fits(m_waiting.front().owner, m_waiting.front().bytes)) {
        // Taken off the queue and booked before its callback runs, so a re-entrant call sees
        // consistent totals.
        Waiter next = std::move(m_waiting.front());
        m_waiting.pop_front();
        const auto held = holderOf(next.owner);
        if (held != m_holding.end()) {
            // Only the difference is added: going from 30 to 50 adds 20.
            m_reserved += next.bytes - held->bytes;
            held->bytes = next.bytes;
        } else {
            m_reserved += next.bytes;
            m_holding.push_back({next.owner, next.bytes});
        }
        // May reserve or release again, which re-enters this loop.
        next.granted();
    }
}

} // namespace glimmora
