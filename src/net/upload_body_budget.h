#pragma once

#include <QtGlobal>

#include <deque>
#include <functional>

namespace glimmora {

// The request bodies that may be held in memory at once, over all connections. An owner
// reserves the room its body needs before it reads it and may change the amount as it goes
// (more as bytes arrive, less as they go to disk); those without room wait, with their
// connections left unread. Owners already reading get more room before new ones get any, since
// finishing a body gives room back; new ones get it in order of arrival. Lives on the server's
// thread.
class UploadBodyBudget {
public:
    explicit UploadBodyBudget(qint64 capacity) : m_capacity(capacity) {}

    // Sets the owner's room to `bytes`. True when that is given now (less than it holds always
    // is); else the owner keeps what it holds and `granted` runs once it has the new amount.
    // An owner that asks for more than the whole budget gets it all, alone.
    bool reserve(const void* owner, qint64 bytes, std::function<void()> granted);
    // Gives the owner's room back, or takes it out of the queue.
    void release(const void* owner);

    qint64 reserved() const { return m_reserved; }
    // Room the owner holds now.
    qint64 reservedBy(const void* owner) const;
    int waiting() const { return int(m_waiting.size()); }

private:
    struct Holder {
        const void* owner;
        qint64 bytes;
    };
    struct Waiter {
        const void* owner;
        // What it will hold in all once granted.
        qint64 bytes;
        std::function<void()> granted;
    };

    std::deque<Holder>::iterator holderOf(const void* owner);
    // Whether `more` bytes fit beside what is reserved by others than `owner`.
    bool fits(const void* owner, qint64 bytes) const;
    void grantWaiting();

    qint64 m_capacity;
    qint64 m_reserved = 0;
    std::deque<Holder> m_holding;
    std::deque<Waiter> m_waiting;
};

} // namespace glimmora
