/*
 * Checks how the operator application's services are wired together: the gateway attached to the
 * server, the keepsake renderer, and the functions handed to the window. The server lives on its
 * own thread, so the tests look at it by sending a function there and waiting for the answer. Each
 * test builds its own services, so nothing attached in one is seen by the next.
 */
#include "ai/ai_gateway_credential_provider.h"
#include "app/operator_services.h"
#include "support/test_support.h"

#include <QApplication>
#include <QTest>

using namespace glimmora;

namespace {

// Plain flags rather than the server's pointers, so that no object used on the server's thread is
// touched from the test's.
struct Attached {
    bool client = false;
    bool provider = false;
};

Attached attachedTo(OperatorServices& services) {
    return test::wait(services.serverThread().call([](LocalEventServer& server) {
        return Attached{server.aiGatewayClient() != nullptr,
                        server.session().credentialProvider() != nullptr};
    }));
}

} // namespace

class TestOperatorServices : public QObject {
    Q_OBJECT

private slots:
    // Clears the account key from the environment, so a key set on the machine can't influence the
    // results.
    void initTestCase() { qunsetenv(KeychainCredentialProvider::accountKeyVariable); }

    void attachesTheGatewayOnTheServersThread() {
        OperatorServices services(0);
        const QString problem =
            test::wait(services.attachAiGateway({QStringLiteral("https://127.0.0.1:9"), {}}));
        // Success is reported as an empty text, and a refusal as a text that says why.
        QCOMPARE(problem, QString());
        const Attached attached = attachedTo(services);
        QVERIFY(attached.client);
        QVERIFY(attached.provider);
    }

    // Differs from the accepted address only in its scheme: http is refused where https is taken.
    void anAddressThatIsRefusedAttachesNoClient() {
        OperatorServices services(0);
        const QString problem =
            test::wait(services.attachAiGateway({QStringLiteral("http://127.0.0.1:9"), {}}));
        QVERIFY(!problem.isEmpty());
        QVERIFY(!attachedTo(services).client);
    }

    // The guests' keepsakes are drawn by the export's renderer, handed to the server here.
    void theServerDrawsKeepsakes() {
        OperatorServices services(0);
        QVERIFY(test::wait(services.serverThread().call(
            [](LocalEventServer& server) { return server.keepsakes().renders(); })));
    }

    void theWindowIsGivenTheseServices() {
        OperatorServices services(0);
        const ShellServices shell = services.shellServices();
        QCOMPARE(shell.credentialProvider, services.credentialProvider());
        // Only checks that the function is set, as calling an empty one would fail.
        QVERIFY(shell.applyAiGateway);
        // Stopping a server that never started ends at once.
        test::wait(shell.stopServer());
        QVERIFY(!test::wait(services.serverThread().call(
            [](LocalEventServer& server) { return server.isListening(); })));
    }
};

QTEST_MAIN(TestOperatorServices)
#include "test_operator_services.moc"
