/*
 * Runs the photos controller against a real event folder and compares what it reports with what
 * the moderation file holds and which event ids were announced. A typical test fills the fixture's
 * folder, builds a controller with the announcing callback, waits for open, makes a change and
 * checks the outcome. A change that succeeds must be on disk and announced, while one that is
 * refused or fails is not announced and leaves the photo's status as it was. The list of
 * announcements is the one state the tests share, and it is emptied before each of them.
 */
#include "event/photo_moderation.h"
#include "photos_fixture.h"
#include "support/test_support.h"
#include "ui/photos/photo_list_model.h"
#include "ui/photos/photos_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

namespace {

// Reads the file names from the model's rows from top to bottom, so it gives the order the list
// shows and not the order in the folder.
QStringList order(const PhotosController& controller) {
    QStringList names;
    for (int row = 0; row < controller.model()->rowCount(); ++row) {
        names.append(controller.model()->entry(row).fileName);
    }
    return names;
}

// Reads the file afresh instead of asking the controller, so comparing the two reveals a change
// that was made in memory but never written.
PhotoModerationState onDisk(const PhotosFixture& event) {
    return PhotoModeration::read(event.folder()).state;
}

} // namespace

class TestPhotosController : public QObject {
    Q_OBJECT

private:
    // Announced event ids, in order.
    QStringList m_announced;

    // The callback captures the test object and not a local variable, so an announcement that
    // comes late in a test still has a list to go to.
    PhotosController::ModerationChanged announce() {
        return [this](const QString& eventId) { m_announced.append(eventId); };
    }

private slots:
    // Runs before each test function and each data row. Without it, the exact counts of
    // announcements would include those of earlier tests.
    void init() { m_announced.clear(); }

    void listsNewestFirstWithTheGuestsTexts() {
        // The expected time text below is in local time, so the zone is pinned to keep the result
        // the same on every machine.
        setLocalTimeZone("UTC0");
        PhotosFixture event;
        // The photos are added out of order on purpose. Their numbers 5, 9 and 1 must give c, b,
        // a, which neither the order of adding nor the alphabet would.
        event.addPhoto(QStringLiteral("b"), 5, QStringLiteral("Bea"), QStringLiteral("Cheers"));
        event.addPhoto(QStringLiteral("c"), 9, QStringLiteral("Cy"), QStringLiteral("Wow"));
        event.addPhoto(QStringLiteral("a"), 1);
        // Not a photo of the wall, and a guest record, are not listed.
        writeFile(QDir(event.photosFolder()).filePath(QStringLiteral("notes.txt")), "x");
        PhotosController controller(QStringLiteral("event-1"), event.folder(), announce());
        wait(controller.open());

        QCOMPARE(order(controller),
                 (QStringList{QStringLiteral("photo_c.jpg"), QStringLiteral("photo_b.jpg"),
                              QStringLiteral("photo_a.jpg")}));
        const QModelIndex first = controller.model()->index(0);
        QCOMPARE(first.data(PhotoListModel::GuestNameRole).toString(), QStringLiteral("Cy"));
        QCOMPARE(first.data(PhotoListModel::GuestMessageRole).toString(), QStringLiteral("Wow"));
        // Photo c was added with 9 and shows nine minutes past the hour, so the text comes from
        // the guest record's time and not from the file's.
        QCOMPARE(first.data(PhotoListModel::TimeTextRole).toString(),
                 QStringLiteral("7/3/2026 18:09"));
        QCOMPARE(controller.summaryText(), QStringLiteral("3 photos · 0 hidden · 0 waiting"));
    }

    void aPhotoWithoutRecordIsStillListed() {
        PhotosFixture event;
        event.addPhoto(QStringLiteral("old"), 1);
        event.addPhoto(QStringLiteral("bare"), 0, {}, {}, QColor(10, 10, 10), false);
        PhotosController controller(QStringLiteral("event-1"), event.folder(), announce());
        wait(controller.open());
        // Its file is from now, later than the old record's time.
        QCOMPARE(order(controller).first(), QStringLiteral("photo_bare.jpg"));
        QCOMPARE(controller.model()->index(0).data(PhotoListModel::GuestNameRole).toString(),
                 QString());
    }

    void aMissingPhotosFolderIsEmpty() {
        PhotosFixture event;
        // The folder goes before the controller opens, so open has to finish without it. A missing
        // folder counts as no photos and must not raise the notice about a damaged file.
        QDir(event.photosFolder()).removeRecursively();
        PhotosController controller(QStringLiteral("event-1"), event.folder(), announce());
        wait(controller.open());
        QCOMPARE(controller.photoCount(), 0);
        QVERIFY(!controller.damagedNotice());
    }

    void changesAreWrittenThenAnnounced_data() {
        QTest::addColumn<bool>("approvalRequired");
        QTest::addColumn<QStringList>("hiddenBefore");
        QTest::addColumn<bool>("approve");
        QTest::addColumn<int>("statusAfter");
        QTest::addColumn<bool>("hiddenOnDisk");
        QTest::addColumn<bool>("approvedOnDisk");

        QTest::newRow("hide a shown photo")
            << false << QStringList() << false << int(PhotoStatus::Hidden) << true << false;
        QTest::newRow("show a hidden photo again")
            << false << QStringList{QStringLiteral("photo_x.jpg")} << false
            << int(PhotoStatus::Shown) << false << false;
        // Showing a photo takes it off the hidden list but does not approve it. With approval
        // required it therefore goes from hidden to waiting and not straight to the wall.
        QTest::newRow("a hidden photo never approved waits when shown")
            << true << QStringList{QStringLiteral("photo_x.jpg")} << false
            << int(PhotoStatus::Waiting) << false << false;
        QTest::newRow("approve a waiting photo")
            << true << QStringList() << true << int(PhotoStatus::Shown) << false << true;
        // Approving also takes the photo off the hidden list. Approval is not required here, so
        // the photo is shown without being entered as approved.
        QTest::newRow("approve a hidden photo")
            << false << QStringList{QStringLiteral("photo_x.jpg")} << true
            << int(PhotoStatus::Shown) << false << false;
    }

    void changesAreWrittenThenAnnounced() {
        QFETCH(bool, approvalRequired);
        QFETCH(QStringList, hiddenBefore);
        QFETCH(bool, approve);
        QFETCH(int, statusAfter);
        QFETCH(bool, hiddenOnDisk);
        QFETCH(bool, approvedOnDisk);
        PhotosFixture event;
        const QString photo = event.addPhoto(QStringLiteral("x"), 1);
        event.addPhoto(QStringLiteral("y"), 2);
        PhotoModerationState before;
        before.approvalRequired = approvalRequired;
        before.hidden = QSet<QString>(hiddenBefore.begin(), hiddenBefore.end());
        before.showJoinCodeOnWall = true;
        // Written before the controller exists, so open loads it as the starting state. The join
        // code switch is turned on to see that a photo change carries it along.
        PhotoModeration::write(event.folder(), before);

        PhotosController controller(QStringLiteral("event-1"), event.folder(), announce());
        wait(controller.open());
        if (approve) {
            wait(controller.approve(photo));
        } else {
            wait(controller.toggleHidden(photo));
        }

        QCOMPARE(int(controller.status(photo)), statusAfter);
        const PhotoModerationState written = onDisk(event);
        // The whole state is compared first, so a difference in any field is caught, even one that
        // the row does not name.
        QCOMPARE(written, controller.moderation());
        QCOMPARE(written.hidden.contains(photo), hiddenOnDisk);
        QCOMPARE(written.approved.contains(photo), approvedOnDisk);
        // The other photo and the join code switch are left as they were.
        QVERIFY(!written.hidden.contains(QStringLiteral("photo_y.jpg")));
        QVERIFY(written.showJoinCodeOnWall);
        // One change gives exactly one announcement, and it carries the id the controller was
        // built with.
        QCOMPARE(m_announced, QStringList{QStringLiteral("event-1")});
    }

    void approvingAShownPhotoChangesNothing() {
        PhotosFixture event;
        const QString photo = event.addPhoto(QStringLiteral("x"), 1);
        PhotosController controller(QStringLiteral("event-1"), event.folder(), announce());
        wait(controller.open());
        // With no moderation file, approval is off and the photo is already shown. Approving it
        // must neither create the file nor make the wall read it again.
        wait(controller.approve(photo));
        QVERIFY(!QFileInfo::exists(event.moderationPath()));
        QVERIFY(m_announced.isEmpty());
    }

    void quickChangesEndAsTheScreenShows() {
        PhotosFixture event;
        QStringList photos;
        for (int i = 0; i < 6; ++i) {
            photos.append(event.addPhoto(QString::number(i), i));
        }
        PhotosController controller(QStringLiteral("event-1"), event.folder(), announce());
        wait(controller.open());
        // Every key press before the first write is done.
        for (const QString& photo : photos) {
            // These calls are started and not waited for, so they overlap. The empty callback is
            // there because their results are not needed.
            QCoro::connect(controller.toggleHidden(photo), &controller, [] {});
        }
        // The first photo is toggled a second time and ends up shown again, which leaves 5 of the
        // 6 hidden. A write that finished out of turn would leave another set on disk.
        wait(controller.toggleHidden(photos.first()));
        // The last call being done does not by itself say that the file has caught up with the
        // others, so the comparison is repeated until it holds.
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(event), controller.moderation(), 10000);
        QCOMPARE(controller.hiddenCount(), 5);
        QVERIFY(!onDisk(event).hidden.contains(photos.first()));
    }

    void approvalMakesOnlyNewPhotosWait() {
        PhotosFixture event;
        const QString early = event.addPhoto(QStringLiteral("early"), 1);
        PhotosController controller(QStringLiteral("event-1"), event.folder(), announce());
        wait(controller.open());
        // Arrives after the last scan, before the switch: it is there now, so it does not wait.
        const QString justBefore = event.addPhoto(QStringLiteral("before"), 2);
        wait(controller.setApprovalRequired(true));
        QVERIFY(onDisk(event).approvalRequired);
        // Switching approval on enters the photos present at that moment as approved. If the
        // switch relied on the list from open, the second photo would be missing here and would
        // drop off the wall.
        QCOMPARE(onDisk(event).approved, (QSet<QString>{early, justBefore}));
        // The switch and the approvals that come with it are one change, so they are announced
        // once.
        QCOMPARE(m_announced.size(), 1);

        const QString late = event.addPhoto(QStringLiteral("late"), 3);
        // An explicit rescan makes the new photo known at a fixed point, without depending on when
        // the folder is noticed to have changed.
        wait(controller.rescan());
        QCOMPARE(int(controller.status(justBefore)), int(PhotoStatus::Shown));
        QCOMPARE(int(controller.status(late)), int(PhotoStatus::Waiting));
        QCOMPARE(controller.waitingCount(), 1);
        QCOMPARE(controller.summaryText(), QStringLiteral("3 photos · 0 hidden · 1 waiting"));

        // Off: the waiting photo goes to the wall.
        wait(controller.setApprovalRequired(false));
        QVERIFY(!onDisk(event).approvalRequired);
        QCOMPARE(int(controller.status(late)), int(PhotoStatus::Shown));
        QCOMPARE(controller.waitingCount(), 0);
        QCOMPARE(m_announced.size(), 2);
    }

    void newPhotosAppearWhileOpen() {
        PhotosFixture event;
        event.addPhoto(QStringLiteral("m"), 10);
        event.addPhoto(QStringLiteral("o"), 5);
        PhotosController controller(QStringLiteral("event-1"), event.folder(), announce());
        wait(controller.open());
        // The spy is attached after open, so the rows of the first listing are not counted.
        QSignalSpy inserted(controller.model(), &QAbstractItemModel::rowsInserted);

        // The usual case: the newest goes on top, without laying the list out again.
        event.addPhoto(QStringLiteral("n"), 20);
        QTRY_COMPARE_WITH_TIMEOUT(controller.photoCount(), 3, 10000);
        // A reset of the model would bring the photo into view as well, but would emit no
        // insertion. One signal shows that the row was added in place.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(order(controller).first(), QStringLiteral("photo_n.jpg"));

        // A photo sent earlier that arrives late takes its place by time; a photo gone goes.
        event.addPhoto(QStringLiteral("late"), 7);
        QFile::remove(QDir(event.photosFolder()).filePath(QStringLiteral("photo_o.jpg")));
        // By their numbers the remaining photos are n 20, m 10 and late 7, so the late one belongs
        // at the bottom. Adding and removing may be noticed separately, so the wait is for the
        // final order.
        QTRY_COMPARE_WITH_TIMEOUT(
            order(controller),
            (QStringList{QStringLiteral("photo_n.jpg"), QStringLiteral("photo_m.jpg"),
                         QStringLiteral("photo_late.jpg")}),
            10000);
    }

    // What the file holds is not known, so nothing is written over it: the press is refused and
    // said so, until the file can be read again.
    void aDamagedFileIsNeverWrittenOver() {
        PhotosFixture event;
        const QString photo = event.addPhoto(QStringLiteral("x"), 1);
        // The text breaks off in the middle of a value, after a hidden entry that could still be
        // made out. The photo must show as not hidden all the same, because nothing is taken from
        // a file that cannot be parsed as a whole.
        const QByteArray damaged = "{\"hidden\": [\"photo_x.jpg\"], \"approvalRequired\": tru";
        writeFile(event.moderationPath(), damaged);
        PhotosController controller(QStringLiteral("event-1"), event.folder(), announce());
        wait(controller.open());
        QVERIFY(controller.damagedNotice());
        QCOMPARE(int(controller.status(photo)), int(PhotoStatus::Shown));
        QCOMPARE(controller.hiddenCount(), 0);

        QSignalSpy notices(&controller, &PhotosController::notice);
        wait(controller.toggleHidden(photo));
        wait(controller.setApprovalRequired(true));
        // Both kinds of change are refused, each with its own notice.
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices.first().first().toString(),
                 QStringLiteral("Could not save moderation: the moderation file could not be read, "
                                "so nothing was changed."));
        // Identical bytes and no backup file show that the writer was not started at all, as
        // opposed to having restored the file afterwards.
        QCOMPARE(readFile(event.moderationPath()), damaged);
        QVERIFY(!QFileInfo::exists(event.moderationPath() + ".bak"));
        QCOMPARE(int(controller.status(photo)), int(PhotoStatus::Shown));
        QVERIFY(m_announced.isEmpty());

        // Mended by hand: the screen takes what it holds, and saves again.
        writeFile(event.moderationPath(), "{\"hidden\": [\"photo_x.jpg\"]}");
        // The test makes no call to rescan, so the controller has to notice the mended file by
        // itself.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.damagedNotice(), 10000);
        QCOMPARE(int(controller.status(photo)), int(PhotoStatus::Hidden));
        // This press succeeds where the same one was refused before. The photo is now hidden, so
        // toggling shows it and leaves the hidden list on disk empty.
        wait(controller.toggleHidden(photo));
        QVERIFY(PhotoModeration::read(event.folder()).state.hidden.isEmpty());
    }

    // After a crash between the writer's two renames only the backup is there: the screen shows
    // and keeps what it holds, and the next change loses none of it.
    void aCrashLeavingOnlyTheBackupLosesNothing() {
        PhotosFixture event;
        const QString hidden = event.addPhoto(QStringLiteral("h"), 1);
        const QString other = event.addPhoto(QStringLiteral("o"), 2);
        PhotoModerationState state;
        state.hidden = {hidden};
        state.showJoinCodeOnWall = true;
        state.approvalRequired = true;
        state.approved = {hidden, other};
        // Only the backup is written and the main file never exists, which is the state such a
        // crash leaves behind.
        writeFile(event.moderationPath() + ".bak", PhotoModeration::toJson(state));
        PhotosController controller(QStringLiteral("event-1"), event.folder(), announce());
        wait(controller.open());
        QVERIFY(!controller.damagedNotice());
        QCOMPARE(int(controller.status(hidden)), int(PhotoStatus::Hidden));
        // Hiding the second photo must add to the state from the backup. Starting from an empty
        // state would lose the first hidden photo, the approvals and both switches.
        wait(controller.toggleHidden(other));
        const PhotoModerationState written = PhotoModeration::read(event.folder()).state;
        QCOMPARE(written.hidden, (QSet<QString>{hidden, other}));
        QVERIFY(written.approvalRequired);
        QVERIFY(written.showJoinCodeOnWall);
        QCOMPARE(written.approved, (QSet<QString>{hidden, other}));
    }

    void aFailedWriteIsUndoneAndShown() {
        PhotosFixture event;
        const QString photo = event.addPhoto(QStringLiteral("x"), 1);
        PhotosController controller(QStringLiteral("event-1"), event.folder(), announce());
        wait(controller.open());
        // A folder where the writer's temporary file should be: it cannot be written.
        QDir(event.folder()).mkpath(QStringLiteral("moderation.json.tmp/inside"));
        QSignalSpy notices(&controller, &PhotosController::notice);
        wait(controller.toggleHidden(photo));
        QCOMPARE(notices.size(), 1);
        const QString notice = notices.first().first().toString();
        QVERIFY(notice.startsWith(QStringLiteral("Could not save moderation: ")));
        // Plain words: the kind of the error is no concern of the operator's.
        QVERIFY2(!notice.contains(QStringLiteral("Exception: ")) &&
                     !notice.contains(QStringLiteral("Bad state: ")),
                 qPrintable(notice));
        // The photo was shown before the press and must be shown again, so the screen never claims
        // a change that the file does not hold.
        QCOMPARE(int(controller.status(photo)), int(PhotoStatus::Shown));
        QVERIFY(m_announced.isEmpty());
    }
};

QTEST_MAIN(TestPhotosController)
#include "test_photos_controller.moc"
