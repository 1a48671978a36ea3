#include "net/upload_body_budget.h"

#include <algorithm>

namespace glimmora {

bool UploadBodyBudget::fits(qint64 bytes) const {
    return m_reserved == 0 || m_reserved + bytes <= m_capacity;
}

bool UploadBodyBudget::reserve(const void* owner, qint64 bytes, std::function<void()> granted) {
    bytes = std::clamp<qint64>(bytes, 0, m_capacity);
    // Arrivals queue behind those already waiting, so that a large body is not passed forever.
    if (m_waiting.empty() && fits(bytes)) {
        m_reserved += bytes;
        m_holding.push_back({owner, bytes, {}});
        return true;
    }
    m_waiting.push_back({owner, bytes, std::move(granted)});
    return false;
}

void UploadBodyBudget::release(const void* owner) {
    const auto byOwner = [owner](const Holder& holder) { return holder.owner == owner; };
    std::erase_if(m_waiting, byOwner);
    const auto held = std::find_if(m_holding.begin(), m_holding.end(), byOwner);
    if (held == m_holding.end()) {
        return;
    }
    m_reserved -= held->bytes;
    m_holding.erase(held);
    while (!m_waiting.empty() && fits(m_waiting.front().bytes)) {
        Holder next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_reserved += next.bytes;
        m_holding.push_back({next.owner, next.bytes, {}});
        // May release again (a connection that closed meanwhile), which re-enters this loop.
        next.granted();
    }
}

} // namespace glimmora
