#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <vector>

namespace glimmora {

// Coroutines waiting for something that another coroutine or a signal will finish. Each waiter
// is resumed exactly once, from the context object's event loop and never inside the call that
// releases it, however often release is called. Waiters still held when the list or its context
// goes away are never resumed.
class CoroutineWaitList {
public:
    explicit CoroutineWaitList(QObject* context) : m_context(context) {}
    CoroutineWaitList(const CoroutineWaitList&) = delete;
    CoroutineWaitList& operator=(const CoroutineWaitList&) = delete;

    struct Awaiter {
        CoroutineWaitList& list;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { list.m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{*this}; }

    // Hands every current waiter to the event loop to be resumed; later waiters wait on.
    void releaseAll();
    bool isEmpty() const { return m_waiters.empty(); }

private:
    QPointer<QObject> m_context;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace glimmora
