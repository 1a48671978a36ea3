/*
 * Fakes for the parts an update needs from outside: the host, the installer launcher, the dialogs
 * and the connectivity state. The first three append to one shared UpdateLog, which puts their
 * steps in a single order, while public fields let a test choose failures and answers beforehand
 * and read back what was passed in. FakeConnectivity keeps no log and instead lets a test announce
 * a change of state.
 */
#pragma once

#include "base/app_error.h"
#include "base/signal_wait.h"
#include "net/connectivity_monitor.h"
#include "update/app_update_dialogs.h"
#include "update/app_update_transport.h"
#include "update/installer_launcher.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace glimmora::test {

// Everything the fakes do, in order, so that a test can read the sequence back.
struct UpdateLog {
    QStringList steps;
    void add(const QString& step) { steps.append(step); }
};

// A host answering from memory: the manifest text (or a failure) and the installer's bytes.
class FakeUpdateTransport : public AppUpdateTransport {
public:
    explicit FakeUpdateTransport(std::shared_ptr<UpdateLog> log) : m_log(std::move(log)) {}

    // The address is taken by value because the coroutine may pause, and a reference could outlive
    // the caller's object. The attempt is counted and logged first, so failed fetches show up too.
    QCoro::Task<QString> fetchManifest(QUrl url) override {
        ++fetches;
        lastManifestUrl = url;
        m_log->add(QStringLiteral("fetch manifest"));
        // With a delay of 0 the fetch finishes without pausing. The timer lives in the coroutine's
        // frame and so survives the wait.
        if (manifestDelayMs > 0) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(manifestDelayMs);
            co_await waitForSignal(&pause, &QTimer::timeout);
        }
        // A set failure wins over the manifest text, whatever that holds.
        if (manifestFailure) {
            throw AppError::plain(*manifestFailure);
        }
        QString copy = manifest;
        co_return copy;
    }

    QCoro::Task<QString> downloadInstaller(QUrl, QString filePath) override {
        m_log->add(QStringLiteral("download"));
        downloadedTo = filePath;
        // Runs before a byte is written, so a test can change the world in the middle of a
        // download.
        if (duringDownload) {
            duringDownload();
        }
        if (downloadFailure) {
            throw AppError::plain(*downloadFailure);
        }
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly)) {
            throw AppError::fileSystem(file.errorString());
        }
        // Written as they are, without a look at the digest: a mismatch is for the caller to find.
        file.write(installer);
        file.close();
        co_return filePath;
    }

    // Gives 64 lowercase hex digits, two for each of the 32 bytes of a SHA-256 digest.
    static QString digestOf(const QByteArray& bytes) {
        return QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    QString manifest;
    std::optional<QString> manifestFailure;
    int manifestDelayMs = 0;
    QByteArray installer = QByteArray("MZ installer bytes");
    std::optional<QString> downloadFailure;
    std::function<void()> duringDownload;
    int fetches = 0;
    QUrl lastManifestUrl;
    QString downloadedTo;

private:
    std::shared_ptr<UpdateLog> m_log;
};

class FakeInstallerLauncher : public InstallerLauncher {
public:
    explicit FakeInstallerLauncher(std::shared_ptr<UpdateLog> log) : m_log(std::move(log)) {}

    bool start(const InstallerHandOff& handOff) override {
        m_log->add(QStringLiteral("start installer"));
        started = handOff;
        // Looked up at the moment of the start, because the file may be removed once the attempt
        // is over.
        installerExistedAtStart = QFileInfo::exists(handOff.installerPath);
        // The start is logged even when the answer is false, so a refused launch can be told from
        // one that was never tried.
        return succeed;
    }

    bool succeed = true;
    std::optional<InstallerHandOff> started;
    bool installerExistedAtStart = false;

private:
    std::shared_ptr<UpdateLog> m_log;
};

// Answers every dialog at once: the offer with `acceptOffer`.
class FakeUpdateDialogs : public AppUpdateDialogs {
public:
    explicit FakeUpdateDialogs(std::shared_ptr<UpdateLog> log) : m_log(std::move(log)) {}

    QCoro::Task<bool> offerUpdate(AppUpdateManifest manifest) override {
        m_log->add(QStringLiteral("offer %1").arg(manifest.version.text()));
        offeredNotes = manifest.releaseNotes;
        co_return acceptOffer;
    }
    void showProgress() override {
        m_log->add(QStringLiteral("progress shown"));
        progressOpen = true;
    }
    void closeProgress() override {
        // Closing is logged only when the progress was open, so a repeated or needless close
        // leaves no entry.
        if (progressOpen) {
            m_log->add(QStringLiteral("progress closed"));
        }
        progressOpen = false;
    }
    QCoro::Task<> showRunningEvent() override {
        m_log->add(QStringLiteral("running event message"));
        co_return;
    }
    QCoro::Task<> showUnavailable() override {
        m_log->add(QStringLiteral("update unavailable"));
        co_return;
    }

    bool acceptOffer = true;
    bool progressOpen = false;
    std::optional<QString> offeredNotes;

private:
    std::shared_ptr<UpdateLog> m_log;
};

class FakeConnectivity : public ConnectivityMonitor {
public:
    // No value means that the state is unknown, which differs from both online and offline.
    explicit FakeConnectivity(std::optional<bool> offline) : m_offline(offline) {}

    std::optional<bool> offline() const override { return m_offline; }
    // Stores the state before the signal, so a slot that calls offline() reads the new one. The
    // signal is sent even when nothing changed.
    void set(std::optional<bool> offline) {
        m_offline = offline;
        emit offlineChanged(offline);
    }

private:
    std::optional<bool> m_offline;
};

} // namespace glimmora::test
