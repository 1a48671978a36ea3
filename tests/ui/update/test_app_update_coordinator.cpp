/*
 * Shows the AppUpdateCoordinator with its real dialogs over fake services and plays the operator
 * with clicks and keys. Shown builds the coordinator with a short start delay, so the offer
 * appears by itself, and each test then answers it and reads the shared log to see how far the
 * update went. The remaining tests take the progress dialog alone, a coordinator without services,
 * and pictures of the dialogs, one of which is compared with a stored reference.
 */
#include "support/picture_comparison.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/theme.h"
#include "ui/kit/visible_dialog.h"
#include "ui/update/app_update_coordinator.h"
#include "ui/update/app_update_dialog_widgets.h"
#include "ui/update/update_notice_dialog.h"
#include "ui/update/update_offer_dialog.h"
#include "ui/update/update_progress_dialog.h"
#include "update/fake_update_parts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

namespace {

QString goldenFolder() {
    return test::sourcePath(QStringLiteral("tests/ui/update/golden"));
}

// QVERIFY2 returns from this helper alone. A failed save marks the test as failed, but the calling
// test goes on.
void saveScreenshot(const QImage& shot, const QString& name) {
    const QString path = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    QVERIFY2(shot.save(path), qPrintable(path));
    qInfo("screenshot: %s", qPrintable(path));
}

// A dialog as it shows over a screen: drawn onto the dark background it floats over.
QImage grabbedOverBackground(QWidget* dialog) {
    // The dialog has not been shown, so it is given its natural size here before the picture is
    // measured.
    dialog->adjustSize();
    // The extra 48 pixels are a margin of 24 on each side, matching the offset used in render. A
    // dialog of 400 by 300 gives a picture of 448 by 348.
    QImage shot(dialog->size() + QSize(48, 48), QImage::Format_ARGB32);
    shot.fill(Theme::background);
    QPainter painter(&shot);
    // DrawChildren without DrawWindowBackground leaves out the dialog's own window background, so
    // the dark fill stays visible wherever the dialog paints nothing.
    dialog->render(&painter, QPoint(24, 24), QRegion(), QWidget::DrawChildren);
    return shot;
}

// Looks the dialog up afresh on each call and gives null when none of that type is visible, so it
// can be polled by QTRY_VERIFY both for opening and for closing.
template <typename Dialog> Dialog* openDialog(QWidget* window) {
    return visibleDialog<Dialog>(window, Qt::FindChildrenRecursively);
}

// The line break matters: it has to pass through the manifest's JSON and reach the notes label
// unchanged.
const QString notes = QStringLiteral(
    "Faster live wall on 4K projectors.\nThe dashboard shows each device's battery.");

// The coordinator around a stand-in screen, with real dialogs and fake services.
struct Shown {
    // The service callbacks capture this object's address, so a Shown must stay where it was
    // built. The coordinator is declared last and therefore destroyed first, while the log and
    // flags its callbacks use still exist.
    std::shared_ptr<UpdateLog> log = std::make_shared<UpdateLog>();
    std::shared_ptr<FakeUpdateTransport> transport = std::make_shared<FakeUpdateTransport>(log);
    std::shared_ptr<FakeInstallerLauncher> launcher = std::make_shared<FakeInstallerLauncher>(log);
    QTemporaryDir temporary;
    bool sessionActive = false;
    std::unique_ptr<AppUpdateCoordinator> coordinator;

    Shown() {
        // Built as a JSON object so that the line break in the notes is escaped. Pasted into the
        // text as it is, it would make the JSON invalid.
        QJsonObject manifest;
        manifest[QStringLiteral("version")] = QStringLiteral("1.5.0");
        manifest[QStringLiteral("downloadUrl")] =
            QStringLiteral("https://updates.glimmora.app/g/GLIMMORA-Setup-1.5.0.exe");
        manifest[QStringLiteral("sha256")] = FakeUpdateTransport::digestOf(transport->installer);
        manifest[QStringLiteral("releaseNotes")] = notes;
        transport->manifest = QString::fromUtf8(QJsonDocument(manifest).toJson());
        AppUpdateServices services;
        services.versionText = QStringLiteral("1.4.0");
        services.trustedHost = QStringLiteral("updates.glimmora.app");
        services.transport = transport;
        services.launcher = launcher;
        // Reads the flag at the time of the question, so a test can start an event between the
        // offer and the click.
        services.sessionActive = [this]() -> QCoro::Task<bool> {
            bool active = sessionActive;
            co_return active;
        };
        services.stopServer = [this]() -> QCoro::Task<> {
            log->add(QStringLiteral("server stopped"));
            co_return;
        };
        services.closeApplication = [this] { log->add(QStringLiteral("application closing")); };
        services.hasCurrentScreen = [] { return true; };
        // Short enough for the first check to start on its own; the tests here wait for the offer
        // and do not ask for a check.
        services.startDelay = std::chrono::milliseconds(10);
        services.temporaryRoot = temporary.path();
        auto* screen = new QLabel(QStringLiteral("A screen"));
        // The services are moved away here, so everything in them has to be set before this line.
        coordinator = std::make_unique<AppUpdateCoordinator>(screen, std::move(services));
        coordinator->resize(1000, 700);
        coordinator->show();
    }
};

} // namespace

class TestAppUpdateCoordinator : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void updateNowDownloadsAndStartsTheInstaller() {
        Shown shown;
        QWidget* window = shown.coordinator->window();
        QTRY_VERIFY(openDialog<UpdateOfferDialog>(window));
        UpdateOfferDialog* offer = openDialog<UpdateOfferDialog>(window);
        QCOMPARE(offer->windowTitle(), QStringLiteral("GLIMMORA Update Available"));
        QCOMPARE(offer->versionLine(), QStringLiteral("Version 1.5.0 is available."));
        // The label is found by its object name, which is therefore part of what the dialog must
        // keep.
        QCOMPARE(offer->findChild<QLabel*>(QStringLiteral("updateReleaseNotes"))->text(), notes);
        QCOMPARE(offer->laterButton()->label(), QStringLiteral("Later"));
        QCOMPARE(offer->updateButton()->label(), QStringLiteral("Update Now"));

        // The spy is attached before the click, so that the signal cannot be missed.
        QSignalSpy finished(shown.coordinator->controller(), &AppUpdateController::installFinished);
        QTest::mouseClick(offer->updateButton(), Qt::LeftButton);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].value<UpdateInstallResult>(), UpdateInstallResult::launched);
        // The order is the point: the server stops once the download is done, and the application
        // closes only after the installer was started.
        QCOMPARE(shown.log->steps, QStringList({"fetch manifest", "download", "server stopped",
                                                "start installer", "application closing"}));
        // Polled, because the dialog may still be on its way out when the signal arrives.
        QTRY_VERIFY(!openDialog<UpdateProgressDialog>(window));
    }

    void laterLeavesEverythingAsItWas() {
        Shown shown;
        QWidget* window = shown.coordinator->window();
        QTRY_VERIFY(openDialog<UpdateOfferDialog>(window));
        // Escape has to count as Later, not as consent.
        QTest::keyClick(openDialog<UpdateOfferDialog>(window), Qt::Key_Escape);
        QTRY_VERIFY(!openDialog<UpdateOfferDialog>(window));
        // Leaves time for a download started by mistake to reach the log.
        QTest::qWait(50);
        QCOMPARE(shown.log->steps, QStringList({"fetch manifest"}));
    }

    void aFailedDownloadSaysUpdateUnavailable() {
        Shown shown;
        // The manifest's digest was computed in the Shown constructor from the earlier bytes. The
        // download itself succeeds, and the update has to fail on the digest comparison.
        shown.transport->installer = "not what the manifest promised";
        QWidget* window = shown.coordinator->window();
        QTRY_VERIFY(openDialog<UpdateOfferDialog>(window));
        QTest::mouseClick(openDialog<UpdateOfferDialog>(window)->updateButton(), Qt::LeftButton);
        QTRY_VERIFY(openDialog<UpdateNoticeDialog>(window));
        UpdateNoticeDialog* notice = openDialog<UpdateNoticeDialog>(window);
        QCOMPARE(notice->windowTitle(), QStringLiteral("Update unavailable"));
        QCOMPARE(notice->text(), QStringLiteral("The update could not be downloaded or verified. "
                                                "GLIMMORA can continue normally."));
        QCOMPARE(notice->button()->label(), QStringLiteral("Continue"));
        // The progress must be gone by the time the notice is up, or two dialogs would lie over
        // the screen.
        QVERIFY(!openDialog<UpdateProgressDialog>(window));
        QTest::mouseClick(notice->button(), Qt::LeftButton);
        QTRY_VERIFY(!openDialog<UpdateNoticeDialog>(window));
        QVERIFY(!shown.log->steps.contains(QStringLiteral("start installer")));
    }

    void anEventStartedBeforeUpdateNowGetsTheRunningEventMessage() {
        Shown shown;
        QWidget* window = shown.coordinator->window();
        QTRY_VERIFY(openDialog<UpdateOfferDialog>(window));
        // Set after the offer is visible, since an event running at the check would have kept the
        // offer away. This reaches the second look at the session, made after the click.
        shown.sessionActive = true;
        QTest::mouseClick(openDialog<UpdateOfferDialog>(window)->updateButton(), Qt::LeftButton);
        QTRY_VERIFY(openDialog<UpdateNoticeDialog>(window));
        UpdateNoticeDialog* notice = openDialog<UpdateNoticeDialog>(window);
        QCOMPARE(notice->windowTitle(), QStringLiteral("Finish the current event first"));
        QCOMPARE(notice->text(),
                 QStringLiteral("The update will not interrupt a running event. Finish or stop "
                                "the event, then install the update on a later launch."));
        QCOMPARE(notice->button()->label(), QStringLiteral("Continue Event"));
        // No download step: the event is noticed before anything is fetched.
        QCOMPARE(shown.log->steps, QStringList({"fetch manifest"}));
    }

    void theProgressCannotBeDismissed() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto* progress = new UpdateProgressDialog(&window);
        progress->open();
        // The key press should meet a dialog that is really on screen, otherwise its survival
        // would prove little.
        QVERIFY(QTest::qWaitForWindowExposed(progress));
        QTest::keyClick(progress, Qt::Key_Escape);
        // close() returns false when the dialog refuses the close event. Escape takes another
        // path, so both are tried.
        QVERIFY(!progress->close());
        QVERIFY(progress->isVisible());
        // The one way out tried here that works: the owner ends the dialog, and the result is
        // Accepted.
        progress->finish();
        QVERIFY(!progress->isVisible());
        QCOMPARE(progress->result(), int(QDialog::Accepted));
    }

    void withoutServicesOnlyTheScreensShow() {
        // Neither a screen nor services: the stack still exists, but controller() is null, so
        // callers have to check it before use.
        AppUpdateCoordinator empty(nullptr, std::nullopt);
        empty.show();
        QVERIFY(empty.screens());
        QVERIFY(!empty.controller());
    }

    void screenshots() {
        // Parent of all the dialogs below, which are destroyed with it. It is never shown itself.
        QWidget window;
        window.resize(900, 700);
        const QImage offer =
            grabbedOverBackground(new UpdateOfferDialog(QStringLiteral("1.5.0"), notes, &window));
        saveScreenshot(offer, QStringLiteral("update_offer"));
        saveScreenshot(grabbedOverBackground(new UpdateOfferDialog(
                           QStringLiteral("1.5.0"),
                           QString(1200, u'a')
                               .replace(QRegularExpression(QStringLiteral("a{40}")),
                                        QStringLiteral("Release notes line.\n")),
                           &window)),
                       QStringLiteral("update_offer_long_notes"));
        saveScreenshot(grabbedOverBackground(new UpdateProgressDialog(&window)),
                       QStringLiteral("update_progress"));
        saveScreenshot(grabbedOverBackground(UpdateNoticeDialog::runningEvent(&window)),
                       QStringLiteral("update_running_event"));
        saveScreenshot(grabbedOverBackground(UpdateNoticeDialog::unavailable(&window)),
                       QStringLiteral("update_unavailable"));

        // The plain offer alone is compared with a reference; the other pictures are saved for
        // looking at.
        const GoldenCheck golden =
            checkGolden(offer, goldenFolder(), QStringLiteral("update_offer"));
        // A run that has just written the reference has nothing independent to compare with, so it
        // is reported as skipped, not as passed.
        if (golden.written) {
            QSKIP("reference written");
        }
        QVERIFY2(golden.failure.isEmpty(), qPrintable(golden.failure));
    }
};

QTEST_MAIN(TestAppUpdateCoordinator)
#include "test_app_update_coordinator.moc"
