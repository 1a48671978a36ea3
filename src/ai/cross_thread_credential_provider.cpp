#include "ai/cross_thread_credential_provider.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPromise>

namespace glimmora {

namespace {

using Answer = std::optional<AiGatewayCredential>;

// The reader's answer, given exactly once: when the read ends, or as "none" when the read never
// ran (the provider's thread was ending), so the reader is never left waiting.
class PendingAnswer {
public:
    PendingAnswer() { m_promise.start(); }
    ~PendingAnswer() { give(std::nullopt); }
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;

    QFuture<Answer> future() { return m_promise.future(); }
    void give(const Answer& answer) {
        if (!m_given) {
            m_given = true;
            m_promise.addResult(answer);
            m_promise.finish();
        }
    }

private:
    QPromise<Answer> m_promise;
    bool m_given = false;
};

// Runs on the provider's thread; its parameters live in the coroutine frame until it ends.
QCoro::Task<> readOnHome(std::shared_ptr<AiGatewayCredentialProvider> provider,
                         std::shared_ptr<PendingAnswer> pending) {
    Answer answer;
    try {
        answer = co_await provider->readAiGatewayCredential();
    } catch (...) {
        // A provider that fails has no credential to give.
        answer.reset();
    }
    pending->give(answer);
}

} // namespace

CrossThreadCredentialProvider::CrossThreadCredentialProvider(
    std::shared_ptr<AiGatewayCredentialProvider> provider, QObject* home)
    : m_provider(std::move(provider)), m_home(home) {}

QCoro::Task<Answer> CrossThreadCredentialProvider::readAiGatewayCredential() {
    QObject* home = m_home.data();
    if (!home) {
        co_return std::nullopt;
    }
    QFuture<Answer> future;
    {
        auto pending = std::make_shared<PendingAnswer>();
        future = pending->future();
        QMetaObject::invokeMethod(
            home, [provider = m_provider, pending] { readOnHome(provider, pending); },
            Qt::QueuedConnection);
    }
    co_return co_await future;
}

} // namespace glimmora
