#include "ai/cross_thread_credential_provider.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"
#include "support/test_support.h"

#include <QTest>
#include <QThread>

#include <atomic>

using namespace glimmora;

namespace {

// Answers a fixed key and notes the thread it was asked on.
class RecordingProvider : public AiGatewayCredentialProvider {
public:
    std::atomic<QThread*> askedOn = nullptr;

    QCoro::Task<std::optional<AiGatewayCredential>> readAiGatewayCredential() override {
        askedOn = QThread::currentThread();
        co_return AiGatewayCredential{QStringLiteral("glimmora-pc-1"), QStringLiteral("key-1")};
    }
};

} // namespace

class TestCrossThreadCredentialProvider : public QObject {
    Q_OBJECT

private slots:
    // The server's thread reads; the provider answers on its own thread.
    void readsOnTheProvidersThread() {
        auto recording = std::make_shared<RecordingProvider>();
        auto crossing = std::make_shared<CrossThreadCredentialProvider>(recording, this);
        ServerThread host(std::make_unique<LocalEventServer>(0));
        const auto read = [crossing](LocalEventServer&) {
            return crossing->readAiGatewayCredential();
        };
        const std::optional<AiGatewayCredential> credential = test::wait(host.call(read));
        QVERIFY(credential.has_value());
        QCOMPARE(credential->deviceIdentifier, QStringLiteral("glimmora-pc-1"));
        QCOMPARE(credential->accountKey, std::optional<QString>(QStringLiteral("key-1")));
        QCOMPARE(recording->askedOn.load(), QThread::currentThread());
    }

    // The provider's home going away (the application ending) answers "no credential"
    // instead of leaving the reader waiting, whether it goes before or after the read is asked.
    void answersNothingWhenTheHomeIsGone() {
        auto recording = std::make_shared<RecordingProvider>();
        auto* home = new QObject();
        auto crossing = std::make_shared<CrossThreadCredentialProvider>(recording, home);
        QCoro::Task<std::optional<AiGatewayCredential>> asked = crossing->readAiGatewayCredential();
        delete home;
        QVERIFY(!test::wait(std::move(asked)).has_value());
        QVERIFY(!test::wait(crossing->readAiGatewayCredential()).has_value());
        QCOMPARE(recording->askedOn.load(), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestCrossThreadCredentialProvider)
#include "test_cross_thread_credential_provider.moc"
