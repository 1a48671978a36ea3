#pragma once

#include <QtGlobal>

#include <deque>
#include <functional>

namespace glimmora {

// The request bodies that may be held in memory at once, over all connections. A request
// reserves its whole length before its body is read, so that every body being read can finish
// and give its room back; the others wait their turn, in order of arrival, with their
// connections left unread. Lives on the server's thread.
class UploadBodyBudget {
public:
    explicit UploadBodyBudget(qint64 capacity) : m_capacity(capacity) {}

    // True when the room is given now; else the owner waits and `granted` runs once it is.
    // A request larger than the whole budget gets it all, alone.
    bool reserve(const void* owner, qint64 bytes, std::function<void()> granted);
    // Gives the owner's room back, or takes it out of the queue.
    void release(const void* owner);

    qint64 reserved() const { return m_reserved; }
    int waiting() const { return int(m_waiting.size()); }

private:
    struct Holder {
        const void* owner;
        qint64 bytes;
        std::function<void()> granted;
    };

    bool fits(qint64 bytes) const;

    qint64 m_capacity;
    qint64 m_reserved = 0;
    std::deque<Holder> m_holding;
    std::deque<Holder> m_waiting;
};

} // namespace glimmora
