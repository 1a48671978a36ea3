/*
 * Tests the AppUpdateController without widgets: when it checks, what it offers, and how an
 * accepted update runs or fails. Rig wires the controller to the fakes and to flags for a running
 * event and a save, and each step goes into one log that the tests compare as a whole. A test
 * adjusts the fakes, calls setUp, and then triggers a check directly, through the start delay or
 * through a change of connectivity. Most expectations are thus about order, and about what must be
 * missing from the log.
 */
#include "fake_update_parts.h"
#include "support/test_support.h"
#include "update/app_update_controller.h"
#include "update/app_update_service.h"
#include "update/app_update_session.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

namespace {

const QString host = QStringLiteral("updates.glimmora.app");

// Puts the JSON together as plain text without escaping, so the arguments must not hold quotes or
// line breaks. That also lets tests pass addresses and versions the parser should refuse.
QString manifestText(
    const QString& version, const QString& digest,
    const QString& url = QStringLiteral("https://updates.glimmora.app/glimmora/GLIMMORA-Setup.exe"),
    const QString& notes = QString()) {
    // The three values are filled in together, so a percent sign inside one is not taken for a
    // place marker. The closing brace is added last, after the optional notes.
    QString text = QStringLiteral(R"({"version":"%1","downloadUrl":"%2","sha256":"%3")")
                       .arg(version, url, digest);
    if (!notes.isEmpty()) {
        text += QStringLiteral(R"(,"releaseNotes":"%1")").arg(notes);
    }
    return text + u'}';
}

// The controller over fakes, with a running-event flag and a log of every step.
struct Rig {
    // The callbacks below capture this object's address, so a Rig must not be moved. The
    // controller is declared last and destroyed first, while the connectivity object it was given
    // by pointer still exists.
    std::shared_ptr<UpdateLog> log = std::make_shared<UpdateLog>();
    std::shared_ptr<FakeUpdateTransport> transport = std::make_shared<FakeUpdateTransport>(log);
    std::shared_ptr<FakeInstallerLauncher> launcher = std::make_shared<FakeInstallerLauncher>(log);
    std::shared_ptr<FakeUpdateDialogs> dialogs = std::make_shared<FakeUpdateDialogs>(log);
    FakeConnectivity connectivity{std::optional<bool>(false)};
    QTemporaryDir temporary;
    bool sessionActive = false;
    bool saving = false;
    bool closeFails = false;
    std::unique_ptr<AppUpdateController> controller;

    // The default delay of an hour means that no check comes from the start timer, and a test
    // counts just the checks it causes itself.
    explicit Rig(QString version = QStringLiteral("1.4.0"),
                 std::chrono::milliseconds startDelay = std::chrono::hours(1)) {
        // The digest belongs to the default installer bytes. A test that replaces the bytes later
        // gets a mismatch unless it also writes a new manifest.
        transport->manifest = manifestText(QStringLiteral("1.5.0"),
                                           FakeUpdateTransport::digestOf(transport->installer));
        AppUpdateServices services;
        services.versionText = version;
        services.trustedHost = host;
        services.transport = transport;
        services.launcher = launcher;
        services.sessionActive = [this]() -> QCoro::Task<bool> {
            bool active = sessionActive;
            co_return active;
        };
        services.stopServer = [this]() -> QCoro::Task<> {
            // Logged at both ends of the stop: a controller that did not wait would put its launch
            // between the two entries.
            log->add(QStringLiteral("server stopping"));
            // A stop takes a moment; the installer must wait for its end.
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(20);
            co_await waitForSignal(&pause, &QTimer::timeout);
            log->add(QStringLiteral("server stopped"));
        };
        services.closeApplication = [this] {
            log->add(QStringLiteral("application closing"));
            // Thrown after the entry is logged, so the attempt to close is visible even when it
            // fails.
            if (closeFails) {
                throw AppError::state(QStringLiteral("Cannot close"));
            }
        };
        services.hasCurrentScreen = [] { return true; };
        services.saveInFlight = [this] { return saving; };
        services.dialogs = dialogs;
        services.connectivity = &connectivity;
        services.startDelay = startDelay;
        // A save is looked at again every 10 ms, which keeps the tests that wait for one short.
        services.saveRecheck = std::chrono::milliseconds(10);
        services.temporaryRoot = temporary.path();
        controller = std::make_unique<AppUpdateController>(std::move(services));
    }

    // Returns when the whole check is over, including the offer and, if accepted, the
    // installation. setUp has to be called before it.
    void check() { wait(controller->checkForUpdate()); }

    // Update folders left in the temporary folder, and the installers in them.
    QStringList installers() const {
        // Entries read as folder/file. An update folder without files adds nothing, so an empty
        // list proves that no installer is left, not that the folder is gone.
        QStringList found;
        const QDir root(temporary.path());
        for (const QString& folder :
             root.entryList({QStringLiteral("GLIMMORA-Update-*")}, QDir::Dirs)) {
            for (const QString& file : QDir(root.filePath(folder)).entryList(QDir::Files)) {
                found.append(folder + u'/' + file);
            }
        }
        return found;
    }
};

} // namespace

class AppUpdateControllerTest : public QObject {
    Q_OBJECT

private slots:
    void offersOnlyNewerVersions_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("published");
        QTest::addColumn<bool>("offered");
        QTest::newRow("same") << "1.4.0"
                              << "1.4.0" << false;
        QTest::newRow("older") << "1.4.0"
                               << "1.3.9" << false;
        QTest::newRow("patch") << "1.4.0"
                               << "1.4.1" << true;
        QTest::newRow("minor") << "1.4.0"
                               << "1.5.0" << true;
        QTest::newRow("major") << "1.4.0"
                               << "2.0.0" << true;
        // Versions compare by number, part by part: 10 is more than 9, while as text 1.10.0 would
        // sort before 1.9.0.
        QTest::newRow("1.10 after 1.9") << "1.9.0"
                                        << "1.10.0" << true;
        // Higher by its numbers, but a version with a suffix is not offered.
        QTest::newRow("published with a suffix") << "1.4.0"
                                                 << "1.5.0-beta" << false;
    }
    void offersOnlyNewerVersions() {
        QFETCH(QString, current);
        QFETCH(QString, published);
        QFETCH(bool, offered);
        Rig rig(current);
        rig.transport->manifest =
            manifestText(published, FakeUpdateTransport::digestOf(rig.transport->installer));
        // Declining ends the run at the offer, so nothing is downloaded.
        rig.dialogs->acceptOffer = false;
        rig.controller->setUp();
        rig.check();
        // The host is asked in every row; whether to offer is decided from its answer.
        QCOMPARE(rig.transport->fetches, 1);
        QCOMPARE(rig.transport->lastManifestUrl.host(), host);
        QCOMPARE(rig.log->steps.contains(QStringLiteral("offer ") + published), offered);
    }

    void failedChecksAreSilentAndMayBeRepeated_data() {
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("failure");
        // Has the length of a real digest, so the rows below are refused for their address and not
        // for this.
        const QString digest = QString(64, u'a');
        QTest::newRow("transport failure") << ""
                                           << "Update manifest unavailable";
        QTest::newRow("malformed") << "{\"version\":"
                                   << "";
        // This row and the next two each depart from the accepted address in one respect: the
        // host, the scheme, then the port.
        QTest::newRow("untrusted download")
            << manifestText(QStringLiteral("2.0.0"), digest,
                            QStringLiteral("https://mirror.example.com/GLIMMORA-Setup.exe"))
            << "";
        QTest::newRow("plain http download")
            << manifestText(QStringLiteral("2.0.0"), digest,
                            QStringLiteral("http://updates.glimmora.app/GLIMMORA-Setup.exe"))
            << "";
        QTest::newRow("another port")
            << manifestText(QStringLiteral("2.0.0"), digest,
                            QStringLiteral("https://updates.glimmora.app:8443/Setup.exe"))
            << "";
    }
    void failedChecksAreSilentAndMayBeRepeated() {
        QFETCH(QString, manifest);
        QFETCH(QString, failure);
        Rig rig;
        rig.transport->manifest = manifest;
        if (!failure.isEmpty()) {
            rig.transport->manifestFailure = failure;
        }
        rig.controller->setUp();
        rig.check();
        rig.check();
        // A failed check leaves the way open for another, so the second call reaches the host
        // again.
        QCOMPARE(rig.transport->fetches, 2);
        // Any message to the user would appear in the log as a further step.
        QCOMPARE(rig.log->steps,
                 QStringList({QStringLiteral("fetch manifest"), QStringLiteral("fetch manifest")}));
    }

    void aRunningEventWhenFoundIsNeverOfferedLater() {
        Rig rig;
        rig.sessionActive = true;
        rig.controller->setUp();
        rig.check();
        rig.sessionActive = false;
        // Going offline and back would normally set off a check. Together with the explicit one
        // below, that makes two chances to ask again, and neither may be used.
        rig.connectivity.set(true);
        rig.connectivity.set(false);
        rig.check();
        QTest::qWait(50);
        QCOMPARE(rig.transport->fetches, 1);
        QCOMPARE(rig.log->steps, QStringList({QStringLiteral("fetch manifest")}));
    }

    void laterDoesNothingAndIsNotAskedAgain() {
        Rig rig;
        rig.dialogs->acceptOffer = false;
        rig.controller->setUp();
        rig.check();
        // The answer holds for the rest of this run: the second check neither fetches nor offers.
        rig.check();
        QCOMPARE(rig.log->steps,
                 QStringList({QStringLiteral("fetch manifest"), QStringLiteral("offer 1.5.0")}));
    }

    void launchesInOrderAndKeepsTheInstaller() {
        Rig rig;
        rig.transport->manifest = manifestText(
            QStringLiteral("1.5.0"), FakeUpdateTransport::digestOf(rig.transport->installer),
            QStringLiteral("https://updates.glimmora.app/glimmora/Setup.exe"),
            QStringLiteral("Faster live wall"));
        rig.controller->setUp();
        // Attached before the check, since installFinished is sent while the check is running.
        QSignalSpy finished(rig.controller.get(), &AppUpdateController::installFinished);
        rig.check();
        // The server must have finished stopping before the installer starts, and the application
        // closes last.
        QCOMPARE(rig.log->steps,
                 QStringList({"fetch manifest", "offer 1.5.0", "progress shown", "download",
                              "progress closed", "server stopping", "server stopped",
                              "start installer", "application closing"}));
        QCOMPARE(rig.dialogs->offeredNotes,
                 std::optional<QString>(QStringLiteral("Faster live wall")));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<UpdateInstallResult>(), UpdateInstallResult::launched);
        QVERIFY(rig.launcher->installerExistedAtStart);
        // The file is named after the version and not after the address, which here ends in
        // Setup.exe.
        QCOMPARE(QFileInfo(rig.launcher->started->installerPath).fileName(),
                 AppUpdateService::installerFileName(SemanticVersion{1, 5, 0}));
        QCOMPARE(rig.launcher->started->sha256,
                 FakeUpdateTransport::digestOf(rig.transport->installer));
        // The started installer runs from this file, so a successful launch must not clean it up.
        QCOMPARE(rig.installers().size(), 1);
    }

    void anInstallerThatStartedIsKeptWhenClosingFails() {
        Rig rig;
        // Closing throws once the installer is already running. That is too late to count as a
        // failed update, so neither the message nor the clean-up may follow.
        rig.closeFails = true;
        rig.controller->setUp();
        rig.check();
        QVERIFY(rig.log->steps.contains(QStringLiteral("start installer")));
        QVERIFY(!rig.log->steps.contains(QStringLiteral("update unavailable")));
        QCOMPARE(rig.installers().size(), 1);
    }

    void anEventStartedDuringTheDownloadStopsTheUpdate() {
        Rig rig;
        // The event begins after the offer was accepted and the download started, so only a
        // further look at the session after the download can catch it.
        rig.transport->duringDownload = [&rig] { rig.sessionActive = true; };
        rig.controller->setUp();
        QSignalSpy finished(rig.controller.get(), &AppUpdateController::installFinished);
        rig.check();
        QCOMPARE(rig.log->steps,
                 QStringList({"fetch manifest", "offer 1.5.0", "progress shown", "download",
                              "progress closed", "running event message"}));
        QCOMPARE(finished[0][0].value<UpdateInstallResult>(), UpdateInstallResult::runningEvent);
        // The downloaded file is discarded, because this update will not be launched.
        QVERIFY(!QFileInfo::exists(rig.transport->downloadedTo));
        QVERIFY(rig.installers().isEmpty());
    }

    void anEventRunningAtUpdateNowDownloadsNothing() {
        Rig rig;
        rig.controller->setUp();
        // Installs directly from a parsed manifest. Going through a check would not get here, as a
        // running event already holds back the offer.
        const AppUpdateManifest manifest = AppUpdateManifest::parse(rig.transport->manifest);
        rig.sessionActive = true;
        wait(rig.controller->installUpdate(manifest));
        // The session is looked at before the progress appears and before any download.
        QCOMPARE(rig.log->steps, QStringList({"running event message"}));
    }

    void failuresShowUpdateUnavailable_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("steps");
        // The steps shared by the three faults, which part ways after the download.
        const QStringList head = {"fetch manifest", "offer 1.5.0", "progress shown", "download"};
        // The bytes arrive complete but with another digest, so the update ends before the server
        // is touched. The same steps follow when the download itself fails.
        QTest::newRow("corrupted installer")
            << "corrupted" << head + QStringList{"progress closed", "update unavailable"};
        QTest::newRow("download failed")
            << "download" << head + QStringList{"progress closed", "update unavailable"};
        // The server was stopped for the launch and stays stopped: no session was active.
        QTest::newRow("installer would not start")
            << "launch"
            << head + QStringList{"progress closed", "server stopping", "server stopped",
                                  "start installer", "update unavailable"};
    }
    void failuresShowUpdateUnavailable() {
        QFETCH(QString, fault);
        QFETCH(QStringList, steps);
        Rig rig;
        if (fault == QLatin1String("corrupted")) {
            // Replaced after the Rig wrote its manifest, which still carries the digest of the
            // earlier bytes.
            rig.transport->installer = "MZ installer bytes, changed on the way";
        } else if (fault == QLatin1String("download")) {
            rig.transport->downloadFailure = QStringLiteral("Update download unavailable");
        } else {
            rig.launcher->succeed = false;
        }
        rig.controller->setUp();
        QSignalSpy finished(rig.controller.get(), &AppUpdateController::installFinished);
        rig.check();
        QCOMPARE(rig.log->steps, steps);
        QCOMPARE(finished[0][0].value<UpdateInstallResult>(), UpdateInstallResult::failed);
        // Unlike after a successful launch, no installer may stay behind, even when one was
        // downloaded in full.
        QVERIFY(rig.installers().isEmpty());
        QVERIFY(!rig.dialogs->progressOpen);
    }

    void checksAfterStartAndOnReturnFromOffline_data() {
        QTest::addColumn<QVariantList>("states");
        QTest::addColumn<int>("checks");
        // An invalid QVariant stands for the unknown state and is turned into an empty optional
        // further down.
        const QVariant unknown;
        QTest::newRow("offline then online") << QVariantList{true, false} << 1;
        QTest::newRow("unknown then online") << QVariantList{unknown, false} << 0;
        // Only a direct step from offline to online counts as a return. With unknown in between,
        // the last step is from unknown to online and sets off nothing.
        QTest::newRow("offline, unknown, online") << QVariantList{true, unknown, false} << 0;
        // Each return counts: the second and the fourth state each follow an offline one, which
        // makes two checks.
        QTest::newRow("twice") << QVariantList{true, false, true, false} << 2;
        QTest::newRow("online again") << QVariantList{false, false} << 0;
    }
    void checksAfterStartAndOnReturnFromOffline() {
        QFETCH(QVariantList, states);
        QFETCH(int, checks);
        Rig rig;
        // Keeps the checks repeatable. A version once found would end them, and the row with two
        // returns could then count only one fetch.
        rig.transport->manifestFailure = QStringLiteral("offline");
        rig.controller->setUp();
        for (const QVariant& state : states) {
            rig.connectivity.set(state.isValid() ? std::optional<bool>(state.toBool())
                                                 : std::nullopt);
            // Lets one check finish before the next state arrives, since overlapping checks count
            // as one.
            QTest::qWait(20);
        }
        QTRY_COMPARE(rig.transport->fetches, checks);
        // An expected count of 0 is met at once, so this pause is what would reveal a check too
        // many.
        QTest::qWait(50);
        QCOMPARE(rig.transport->fetches, checks);
    }

    void theFirstCheckComesAfterTheStartDelay() {
        Rig rig(QStringLiteral("1.4.0"), std::chrono::milliseconds(100));
        rig.dialogs->acceptOffer = false;
        rig.controller->setUp();
        // setUp itself must not ask; the first fetch comes when the 100 ms have passed.
        QCOMPARE(rig.transport->fetches, 0);
        QTRY_COMPARE(rig.transport->fetches, 1);
        QTRY_VERIFY(rig.log->steps.contains(QStringLiteral("offer 1.5.0")));
    }

    void overlappingChecksAskOnce() {
        Rig rig(QStringLiteral("1.4.0"), std::chrono::milliseconds(0));
        // The fetch takes 200 ms and the connection returns after about 20, so the check from the
        // start delay is still open when the second trigger arrives.
        rig.transport->manifestDelayMs = 200;
        rig.dialogs->acceptOffer = false;
        // Offline has to be set first, because online by itself is not a return and would trigger
        // nothing.
        rig.connectivity.set(true);
        rig.controller->setUp();
        QTest::qWait(20);
        rig.connectivity.set(false);
        QTRY_VERIFY(rig.log->steps.contains(QStringLiteral("offer 1.5.0")));
        QTest::qWait(50);
        // The later trigger adds no fetch of its own, neither during the first check nor after it.
        QCOMPARE(rig.transport->fetches, 1);
    }

    void anUnusableVersionNeverAsksTheHost_data() {
        QTest::addColumn<QString>("version");
        // None of these is a plain version of three numbers, so there is nothing a published
        // version could be compared with.
        QTest::newRow("unset") << "";
        QTest::newRow("development") << "0.1.0-dev";
        QTest::newRow("two parts") << "1.4";
    }
    void anUnusableVersionNeverAsksTheHost() {
        QFETCH(QString, version);
        Rig rig(version, std::chrono::milliseconds(0));
        // Prepares one of three triggers: the start delay of 0, the return from offline and the
        // explicit check. Without a session, none of them may reach the host.
        rig.connectivity.set(true);
        rig.controller->setUp();
        QVERIFY(!rig.controller->hasSession());
        rig.connectivity.set(false);
        rig.check();
        QTest::qWait(50);
        QCOMPARE(rig.transport->fetches, 0);
    }

    void takenOffScreenItChecksNoMore() {
        Rig rig(QStringLiteral("1.4.0"), std::chrono::milliseconds(50));
        rig.connectivity.set(true);
        rig.controller->setUp();
        // Has to cancel both the pending start delay and the reaction to connectivity. The wait of
        // 150 ms reaches well past the delay of 50.
        rig.controller->takeDown();
        rig.connectivity.set(false);
        QTest::qWait(150);
        QCOMPARE(rig.transport->fetches, 0);
    }

    void anOfferWaitsForASaveToEnd() {
        Rig rig;
        rig.dialogs->acceptOffer = false;
        rig.saving = true;
        rig.controller->setUp();
        // The task starts running at once and is kept here while the save holds it up. Waiting for
        // it now would never end, as the flag is cleared further down.
        QCoro::Task<> check = rig.controller->checkForUpdate();
        // Time for about ten looks at the save, none of which may lead to an offer.
        QTest::qWait(100);
        QCOMPARE(rig.log->steps, QStringList({"fetch manifest"}));
        rig.saving = false;
        wait(std::move(check));
        QCOMPARE(rig.log->steps, QStringList({"fetch manifest", "offer 1.5.0"}));
    }

    void anEventStartedDuringASaveIsNotInterrupted() {
        Rig rig;
        rig.saving = true;
        rig.controller->setUp();
        QCoro::Task<> check = rig.controller->checkForUpdate();
        QTest::qWait(50);
        // Set before the save ends, so the event is already running when the waiting check goes
        // on. The session therefore has to be read after the wait, not just before it.
        rig.sessionActive = true;
        rig.saving = false;
        wait(std::move(check));
        QCOMPARE(rig.log->steps, QStringList({"fetch manifest"}));
    }
};

// Runs without a GUI application, which is enough because the dialogs are fakes. A test that
// creates a widget would not work here.
QTEST_GUILESS_MAIN(AppUpdateControllerTest)
#include "test_app_update_controller.moc"
