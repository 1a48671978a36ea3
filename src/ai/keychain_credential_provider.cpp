/*
 * Finds the gateway credential by trying the environment variable, then the key held in memory,
 * then the credential store, and pairs the key found with the device identifier. A key read from
 * the store stays in memory, so later reads skip the store until the key is replaced or removed.
 * Reading, writing and deleting share one job runner. A failed write also closes the store to
 * reads, so that an older entry can't stand in for the newer key in memory.
 */
#include "ai/keychain_credential_provider.h"

#include "base/signal_wait.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>
#include <qt6keychain/keychain.h>

#include <memory>

namespace glimmora {

namespace {

const QString accountKeyEntry = QStringLiteral("accountKey");

QString environmentKey() {
    return qEnvironmentVariable(KeychainCredentialProvider::accountKeyVariable).trimmed();
}

// Runs a keychain job to its end; the job is owned here, not deleted by itself.
QCoro::Task<QKeychain::Error> runJob(QKeychain::Job* job) {
    // The callers still read the text or error of a finished job and then free it through their
    // unique_ptr; a job deleting itself would be freed twice.
    job->setAutoDelete(false);
    // With the fallback on, QtKeychain may write the key unencrypted to settings when no secure
    // store exists.
    job->setInsecureFallback(false);
    job->setKey(accountKeyEntry);
    // Started from the event loop, so that a job failing at once still finds us listening.
    QTimer::singleShot(0, job, [job] { job->start(); });
    co_await waitForSignal(job, &QKeychain::Job::finished);
    co_return job->error();
}

} // namespace

KeychainCredentialProvider::KeychainCredentialProvider(bool useCredentialStore)
    : m_useCredentialStore(useCredentialStore) {}

QString KeychainCredentialProvider::deviceIdentifier() {
    QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty()) {
        // No machine id from the system: a random one, kept for the next runs.
        QSettings settings;
        QString stored = settings.value(QStringLiteral("AiGateway/machineId")).toString();
        if (stored.isEmpty()) {
            stored = QUuid::createUuid().toString(QUuid::WithoutBraces);
            settings.setValue(QStringLiteral("AiGateway/machineId"), stored);
        }
        machine = stored.toUtf8();
    }
    // SHA-256 gives 32 bytes, so 64 hexadecimal digits, of which the first 32 are kept; with the
    // 12-character prefix the identifier is 44 characters long. Changing the hashed text gives
    // every PC a new identifier.
    const QByteArray digest = QCryptographicHash::hash("glimmora-device-identifier-v1|" + machine,
                                                       QCryptographicHash::Sha256);
    return QStringLiteral("glimmora-pc-") + QString::fromLatin1(digest.toHex().left(32));
}

QCoro::Task<std::optional<QString>> KeychainCredentialProvider::readStoredKey(QString* problem) {
    if (!m_useCredentialStore || m_storeFailed) {
        co_return std::nullopt;
    }
    const auto job = std::make_unique<QKeychain::ReadPasswordJob>(QString::fromLatin1(serviceName));
    const QKeychain::Error error = co_await runJob(job.get());
    if (error == QKeychain::NoError) {
        const QString key = job->textData();
        co_return key.isEmpty() ? std::nullopt : std::optional(key);
    }
    // A missing entry is the normal state before a key is stored, so it leaves `problem` empty and
    // the caller logs nothing.
    if (error != QKeychain::EntryNotFound) {
        *problem = job->errorString();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AiGatewayCredential>>
KeychainCredentialProvider::readAiGatewayCredential() {
    std::optional<QString> key;
    if (const QString fromEnvironment = environmentKey(); !fromEnvironment.isEmpty()) {
        key = fromEnvironment;
    } else if (m_memoryKey) {
        key = m_memoryKey;
    } else {
        QString problem;
        key = co_await readStoredKey(&problem);
        if (!problem.isEmpty()) {
            qDebug().noquote() << "AI gateway credential store unreadable:" << problem;
        }
        // Kept for the next requests, so a busy event does not ask the store every time.
        m_memoryKey = key;
    }
    if (!key) {
        co_return std::nullopt;
    }
    AiGatewayCredential credential{deviceIdentifier(), key};
    co_return credential;
}

QCoro::Task<KeychainCredentialProvider::StoreOutcome>
KeychainCredentialProvider::storeAccountKey(QString accountKey) {
    accountKey = accountKey.trimmed();
    // Set before the write is awaited, so that a read from memory in the meantime already gets the
    // new key.
    m_memoryKey = accountKey;
    StoreOutcome outcome{KeySource::MemoryOnly, {}};
    if (!m_useCredentialStore) {
        outcome.problem = QStringLiteral("No credential store is used on this PC.");
        co_return outcome;
    }
    const auto job =
        std::make_unique<QKeychain::WritePasswordJob>(QString::fromLatin1(serviceName));
    job->setTextData(accountKey);
    const QKeychain::Error error = co_await runJob(job.get());
    if (error == QKeychain::NoError) {
        m_storeFailed = false;
        outcome.source = KeySource::CredentialStore;
    } else {
        m_storeFailed = true;
        outcome.problem = job->errorString();
    }
    co_return outcome;
}

QCoro::Task<> KeychainCredentialProvider::removeAccountKey() {
    m_memoryKey.reset();
    if (m_useCredentialStore) {
        const auto job =
            std::make_unique<QKeychain::DeletePasswordJob>(QString::fromLatin1(serviceName));
        co_await runJob(job.get());
    }
    // Reopens the store to reads after an earlier failed write.
    m_storeFailed = false;
}

QCoro::Task<KeychainCredentialProvider::KeySource> KeychainCredentialProvider::accountKeySource() {
    if (!environmentKey().isEmpty()) {
        co_return KeySource::Environment;
    }
    QString problem;
    // The store is asked before memory, because m_memoryKey may hold a copy of the stored key;
    // testing it first would report MemoryOnly for a key that is in the store.
    const std::optional<QString> stored = co_await readStoredKey(&problem);
    if (stored) {
        co_return KeySource::CredentialStore;
    }
    co_return m_memoryKey && !m_memoryKey->isEmpty() ? KeySource::MemoryOnly : KeySource::None;
}

} // namespace glimmora
