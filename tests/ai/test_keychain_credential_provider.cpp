/*
 * Checks where the provider takes the account key from: the environment, the system's credential
 * store or its own memory. The tests store, read and remove a key and ask for its source after the
 * steps that matter. The environment variable is shared by the whole process, so it is cleared
 * around every test.
 */
#include "ai/keychain_credential_provider.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QTest>

using namespace glimmora;
using Source = KeychainCredentialProvider::KeySource;

class TestKeychainCredentialProvider : public QObject {
    Q_OBJECT

private slots:
    // A key set in the shell that starts the tests would otherwise be found where none is
    // expected.
    void init() { qunsetenv(KeychainCredentialProvider::accountKeyVariable); }
    void cleanup() { qunsetenv(KeychainCredentialProvider::accountKeyVariable); }

    void theDeviceIdentifierIsStable() {
        const QString id = KeychainCredentialProvider::deviceIdentifier();
        // A fixed prefix and exactly 32 lower-case hex digits.
        QVERIFY(
            QRegularExpression(QStringLiteral("^glimmora-pc-[0-9a-f]{32}$")).match(id).hasMatch());
        QCOMPARE(KeychainCredentialProvider::deviceIdentifier(), id);
    }

    void theEnvironmentSuppliesTheKey() {
        // The blanks around the key show that it is trimmed.
        qputenv(KeychainCredentialProvider::accountKeyVariable, " env-key ");
        KeychainCredentialProvider provider(false);
        const auto credential = test::wait(provider.readAiGatewayCredential());
        QVERIFY(credential);
        QCOMPARE(credential->accountKey, QStringLiteral("env-key"));
        QCOMPARE(credential->deviceIdentifier, KeychainCredentialProvider::deviceIdentifier());
        QCOMPARE(test::wait(provider.accountKeySource()), Source::Environment);
    }

    void withoutAStoreTheKeyLivesInMemoryOnly() {
        // False keeps the credential store out of it.
        KeychainCredentialProvider provider(false);
        QVERIFY(!test::wait(provider.readAiGatewayCredential()));
        QCOMPARE(test::wait(provider.accountKeySource()), Source::None);

        const auto outcome = test::wait(provider.storeAccountKey(QStringLiteral(" typed-key ")));
        QCOMPARE(outcome.source, Source::MemoryOnly);
        // The key is usable, but the operator still has to be told that it was not stored
        // permanently.
        QVERIFY(!outcome.problem.isEmpty());
        QCOMPARE(test::wait(provider.readAiGatewayCredential())->accountKey,
                 QStringLiteral("typed-key"));
        QCOMPARE(test::wait(provider.accountKeySource()), Source::MemoryOnly);

        test::wait(provider.removeAccountKey());
        QVERIFY(!test::wait(provider.readAiGatewayCredential()));
        QCOMPARE(test::wait(provider.accountKeySource()), Source::None);
    }

    void anUnreachableStoreFallsBackToMemory() {
        // No session bus to reach: the system's credential store cannot answer.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/glimmora-test-bus");
        KeychainCredentialProvider provider(true);
        const auto outcome = test::wait(provider.storeAccountKey(QStringLiteral("typed-key")));
        // A store that is reached all the same now holds the test key. It has to be removed before
        // QSKIP, which leaves the function at once.
        if (outcome.source == Source::CredentialStore) {
            test::wait(provider.removeAccountKey());
            QSKIP("This system has a reachable credential store");
        }
        QCOMPARE(outcome.source, Source::MemoryOnly);
        QVERIFY(!outcome.problem.isEmpty());
        QCOMPARE(test::wait(provider.readAiGatewayCredential())->accountKey,
                 QStringLiteral("typed-key"));
        // Removing has to clear the copy in memory even though the store cannot answer.
        test::wait(provider.removeAccountKey());
        QVERIFY(!test::wait(provider.readAiGatewayCredential()));
    }
};

QTEST_GUILESS_MAIN(TestKeychainCredentialProvider)
#include "test_keychain_credential_provider.moc"
