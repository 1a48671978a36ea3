/*
 * Runs the whole QuorvelEventApp window against a fake update host and installer launcher, to
 * check that the update is wired into the real shell. One test follows the path from the home page
 * through the offer to the closed window. The other starts a real local event server and checks
 * that a running event holds the offer back. FakeUpdate supplies the services and must outlive the
 * app, because its log, temporary folder and fakes are read while the app runs.
 */
#include "server/local_event_server.h"
#include "server/server_thread.h"
#include "support/host_process.h"
#include "support/test_support.h"
#include "ui/dashboard/event_dashboard_page.h"
#include "ui/home/operator_home_page.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/theme.h"
#include "ui/kit/visible_dialog.h"
#include "ui/shell/quorvel_event_app.h"
#include "ui/shell/screen_stack.h"
#include "ui/update/app_update_coordinator.h"
#include "ui/update/update_offer_dialog.h"
#include "update/fake_update_parts.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

namespace {

// The update's host and launcher as fakes, offering 1.5.0 to a 1.4.0 build.
struct FakeUpdate {
    // One log is shared by both fakes, so their steps land in a single sequence. It is declared
    // first because the next two initialisers use it.
    std::shared_ptr<UpdateLog> log = std::make_shared<UpdateLog>();
    std::shared_ptr<FakeUpdateTransport> transport = std::make_shared<FakeUpdateTransport>(log);
    std::shared_ptr<FakeInstallerLauncher> launcher = std::make_shared<FakeInstallerLauncher>(log);
    QTemporaryDir temporary;

    // The digest is taken from the installer bytes at the time of this call. Bytes changed
    // afterwards would no longer match the manifest.
    AppUpdateServices services(std::chrono::milliseconds startDelay) {
        transport->manifest = QStringLiteral("{\"version\":\"1.5.0\",\"downloadUrl\":"
                                             "\"https://updates.glimmora.app/g/setup.exe\","
                                             "\"sha256\":\"%1\"}")
                                  .arg(FakeUpdateTransport::digestOf(transport->installer));
        AppUpdateServices update;
        update.versionText = QStringLiteral("1.4.0");
        update.trustedHost = QStringLiteral("updates.glimmora.app");
        update.transport = transport;
        update.launcher = launcher;
        update.startDelay = startDelay;
        update.temporaryRoot = temporary.path();
        return update;
    }
};

// Searches the whole widget tree below the window, and gives null while no offer is visible, which
// the tests use as their condition.
UpdateOfferDialog* visibleOffer(QWidget* window) {
    return visibleDialog<UpdateOfferDialog>(window, Qt::FindChildrenRecursively);
}

EventModel runningEvent(const QString& folder) {
    return EventModel(EventModel::Fields{.eventId = "7",
                                         .eventName = "Spring Gala",
                                         .eventFolderPath = folder,
                                         .status = EventStatus::Running});
}

} // namespace

class TestShellUpdates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void updateNowStopsTheServerStartsTheInstallerAndCloses() {
        FakeUpdate update;
        int stops = 0;
        // Stands in for stopping a server: it writes to the same log as the fakes, so its place
        // between download and launch can be checked.
        auto stop = [&]() -> QCoro::Task<> {
            ++stops;
            update.log->add(QStringLiteral("server stopped"));
            co_return;
        };
        QuorvelEventApp app(
            std::nullopt,
            {.stopServer = stop, .update = update.services(std::chrono::milliseconds(10))});
        app.show();
        // Without an event the app opens on the home page, where an offer may appear.
        QVERIFY(qobject_cast<OperatorHomePage*>(app.screens()->top()));
        QTRY_VERIFY(visibleOffer(&app));
        QTest::mouseClick(visibleOffer(&app)->updateButton(), Qt::LeftButton);
        QTRY_VERIFY(!app.isVisible());
        // Compares the first four entries and leaves open what is logged after the launch.
        QCOMPARE(update.log->steps.mid(0, 4),
                 QStringList({"fetch manifest", "download", "server stopped", "start installer"}));
        QVERIFY(update.launcher->installerExistedAtStart);
    }

    void nothingIsOfferedWhileTheDashboardServesARunningEvent() {
        QTemporaryDir folder;
        ServerThread server(std::make_unique<LocalEventServer>(freePort()));
        FakeUpdate update;
        auto stop = [&server]() -> QCoro::Task<> {
            auto stopping = server.call([](LocalEventServer& s) { return s.stop(); });
            co_await std::move(stopping);
        };
        {
            // The inner scope destroys the app while the server thread it points to still exists.
            QuorvelEventApp app(runningEvent(folder.path()),
                                {.stopServer = stop,
                                 .serverThread = &server,
                                 .update = update.services(std::chrono::hours(1))});
            app.show();
            auto* page = qobject_cast<EventDashboardPage*>(app.screens()->top());
            QVERIFY(page);
            // The check must not start before the dashboard knows of the session, or the offer
            // would rightly appear. Starting the server can take a while, hence the longer limit.
            QTRY_VERIFY_WITH_TIMEOUT(page->controller().server().sessionActive, 10000);
            wait(app.updateCoordinator()->controller()->checkForUpdate());
            QCOMPARE(update.transport->fetches, 1);
            // Gives a wrongly opened dialog time to appear before its absence is checked.
            QTest::qWait(100);
            QVERIFY(!visibleOffer(&app));
            // Found once in this run: the version is not offered again after the event.
            wait(server.call([](LocalEventServer& s) { return s.stop(); }));
            wait(app.updateCoordinator()->controller()->checkForUpdate());
            // Still one fetch: the second check ended without asking the host again.
            QCOMPARE(update.transport->fetches, 1);
            QVERIFY(!visibleOffer(&app));
        }
        wait(server.call([](LocalEventServer& s) { return s.stop(); }));
    }
};

QTEST_MAIN(TestShellUpdates)
#include "test_shell_updates.moc"
