/*
 * Checks how a feed turns an event folder into a photo list, newest first, together with its hero,
 * size ratios and a list version that rises when a different list is applied. Some tests call
 * setSource() and then wait on loadPhotos(), which gives one scan at a moment the test picks.
 * Others call start() and let the feed scan by itself, so they poll with the QTRY macros until the
 * list settles. Order comes from the modification minute given to each photo, and the moderation
 * file in the event folder decides which photos are let through.
 */
#include "base/background.h"
#include "event/photo_moderation.h"
#include "live_wall_photo_folder.h"
#include "livewall/live_wall_feed.h"

#include <QImage>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace glimmora;

namespace {

// Long enough that only the folder watcher can bring a change within a test.
constexpr int noRefreshTick = 600'000;

// Keeps the feed's order, so comparing against a list checks the sorting as well as which photos
// are shown.
QStringList namesOf(const LiveWallFeed& feed) {
    QStringList names;
    for (const LiveWallPhotoRecord& photo : feed.photos()) {
        names << QFileInfo(photo.path).fileName();
    }
    return names;
}

// The event id is the same for each source, so two sources built here differ only in their folder
// and frame.
LiveWallFeed::Source sourceOf(const LiveWallPhotoFolder& folder,
                              std::optional<QString> framePath = std::nullopt) {
    return {QStringLiteral("evt"), folder.eventFolder(), std::move(framePath)};
}

// Keeps every disk thread busy while it lives.
class DiskThreadsHeld {
public:
    // Takes one blocking task per thread: with a limit of 4, four tasks start and later disk work
    // queues behind them. It has to be constructed before the work it should hold back.
    DiskThreadsHeld() {
        const int threads = diskThreadPool()->maxThreadCount();
        for (int i = 0; i < threads; ++i) {
            // Shared: a thread may take its permit after this object is gone.
            diskThreadPool()->start([release = m_release] { release->acquire(); });
        }
    }
    // Hands out one permit per task, which relies on the pool's limit being the same as at
    // construction; with fewer permits a thread would stay blocked. It does not wait for the tasks
    // to end.
    ~DiskThreadsHeld() { m_release->release(diskThreadPool()->maxThreadCount()); }

private:
    // Starts with no permits, so each acquire() blocks until the destructor runs.
    std::shared_ptr<QSemaphore> m_release = std::make_shared<QSemaphore>();
};

} // namespace

// Tests share no state. Each declares its folder before its feed, so the feed is destroyed first,
// while the folder it reads still exists.
class TestLiveWallFeed : public QObject {
    Q_OBJECT

private slots:
    // The first list has no earlier hero or sizes to compare with, so a hero is named but nothing
    // is reported as changed.
    void firstLoadSetsTheHeroWithoutAHeroChange() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("a.jpg", 1);
        folder.addPhoto("b.jpg", 2);
        LiveWallFeed feed;
        feed.setSource(sourceOf(folder));
        test::wait(feed.loadPhotos());
        QCOMPARE(namesOf(feed), (QStringList{"b.jpg", "a.jpg"}));
        QCOMPARE(feed.heroPath(), folder.pathOf("b.jpg"));
        QVERIFY(!feed.heroChanged());
        QVERIFY(feed.sizeRatios().isEmpty());
        QCOMPARE(feed.listVersion(), 1);
    }

    void aNewPhotoBecomesTheHeroAndTheOldHeroShrinks() {
        LiveWallPhotoFolder folder;
        // p21 starts at index 0 and p01 at index 20. One more arrival therefore moves p21 out of
        // the hero's place and p01 over the size step between index 20 and 21.
        for (int minute = 1; minute <= 21; ++minute) {
            folder.addPhoto(QStringLiteral("p%1.jpg").arg(minute, 2, 10, QChar(u'0')), minute);
        }
        LiveWallFeed feed;
        feed.setSource(sourceOf(folder));
        test::wait(feed.loadPhotos());
        // No layout runs in this test, so places are put in by hand: p05 stays on the wall
        // throughout, while p03 is removed further down.
        feed.layoutCache().remember(folder.pathOf("p05.jpg"), {0.1, 0.1});
        feed.layoutCache().remember(folder.pathOf("p03.jpg"), {0.2, 0.2});

        folder.addPhoto("p22.jpg", 22);
        test::wait(feed.loadPhotos());
        QCOMPARE(feed.heroPath(), folder.pathOf("p22.jpg"));
        QVERIFY(feed.heroChanged());
        QCOMPARE(feed.listVersion(), 2);
        // The old hero: 285 at index 0, now 205 at index 1.
        QCOMPARE(feed.sizeRatios().value(folder.pathOf("p21.jpg")), 285.0 / 205.0);
        // Index 20 moves to 21: 205 to 143.
        QCOMPARE(feed.sizeRatios().value(folder.pathOf("p01.jpg")), 205.0 / 143.0);
        // p02 goes from index 19 to 20, where the size is 205 both times. A missing entry would
        // read as 0, so 1.0 also proves that unchanged photos have one.
        QCOMPARE(feed.sizeRatios().value(folder.pathOf("p02.jpg")), 1.0);
        // One entry for each of the 21 photos that had a size before; the newcomer has none,
        // instead of a ratio of 1.
        QCOMPARE(feed.sizeRatios().size(), 21);
        QCOMPARE(feed.sizeRatios().value(folder.pathOf("p10.jpg")), 1.0);
        QVERIFY(!feed.sizeRatios().contains(folder.pathOf("p22.jpg")));

        // An older photo removed: no new hero, and only the photos still shown keep places.
        QVERIFY(QFile::remove(folder.pathOf("p03.jpg")));
        test::wait(feed.loadPhotos());
        // p22 still leads the list. The hero path is empty when a new list keeps the same first
        // photo, so it cannot be used to ask which photo is first.
        QCOMPARE(feed.heroPath(), std::nullopt);
        QVERIFY(!feed.heroChanged());
        QCOMPARE(feed.listVersion(), 3);
        QVERIFY(feed.layoutCache().positionFor(folder.pathOf("p05.jpg")));
        QVERIFY(!feed.layoutCache().positionFor(folder.pathOf("p03.jpg")));

        // Asking for new places raises the generation from 0 to 1 and also drops the ratios, which
        // belonged to the last list change.
        feed.relayoutNonHeroPhotos();
        QCOMPARE(feed.layoutCache().generation(), 1);
        QVERIFY(feed.layoutCache().isEmpty());
        QVERIFY(feed.sizeRatios().isEmpty());
    }

    void anUnchangedListIsNotAppliedAgain() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("a.jpg", 1);
        LiveWallFeed feed;
        feed.setSource(sourceOf(folder));
        test::wait(feed.loadPhotos());
        // Connected after the first load, whose own signal would otherwise be counted.
        QSignalSpy changed(&feed, &LiveWallFeed::changed);
        // A new message for the same photo is no new list.
        folder.writeRecord("a.json", R"({"guestName":"Ada","guestMessage":"Bye"})", 3);
        test::wait(feed.loadPhotos());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(feed.listVersion(), 1);
    }

    void deletingPhotosKeepsTheWall() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("a.jpg", 1);
        LiveWallFeed feed;
        feed.setSource(sourceOf(folder));
        test::wait(feed.loadPhotos());
        // Losing the whole folder is not treated like losing one photo: a single removed file
        // leaves the list, but here the last list stays and its version does not rise.
        QVERIFY(QDir(folder.photos()).removeRecursively());
        test::wait(feed.loadPhotos());
        QCOMPARE(namesOf(feed), QStringList{"a.jpg"});
        QCOMPARE(feed.listVersion(), 1);
    }

    void theFolderWatcherBringsANewPhotoAtOnce() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("a.jpg", 1);
        LiveWallFeed feed(nullptr, noRefreshTick);
        feed.start(sourceOf(folder));
        QTRY_COMPARE(namesOf(feed), QStringList{"a.jpg"});
        // The first scan has to be over before the next photo is written, or that scan could be
        // what finds it.
        QTRY_VERIFY(!feed.isLoading());
        folder.addPhoto("b.jpg", 2);
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(feed), (QStringList{"b.jpg", "a.jpg"}), 10'000);
    }

    void aPhotosFolderMadeLaterIsWatched() {
        LiveWallPhotoFolder folder;
        // The helper's constructor has already made the folder; it is removed so that the feed
        // starts without one.
        QVERIFY(QDir(folder.photos()).removeRecursively());
        LiveWallFeed feed(nullptr, noRefreshTick);
        feed.start(sourceOf(folder));
        QTRY_VERIFY(!feed.isLoading());
        QVERIFY(QDir(folder.eventFolder()).mkdir("Photos"));
        folder.addPhoto("a.jpg", 1);
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(feed), QStringList{"a.jpg"}, 10'000);
        // The first photo could have come from a scan set off by the folder's creation. A second
        // one shows that changes inside the new folder are noticed too.
        folder.addPhoto("b.jpg", 2);
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(feed), (QStringList{"b.jpg", "a.jpg"}), 10'000);
    }

    // The moderation file lives beside "Photos", so the folder watcher does not see it change:
    // the wall is told, and scans at once.
    void moderationChangedScansAtOnce() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("a.jpg", 1);
        folder.addPhoto("b.jpg", 2);
        LiveWallFeed feed(nullptr, noRefreshTick);
        feed.start(sourceOf(folder));
        QTRY_COMPARE(namesOf(feed), (QStringList{"b.jpg", "a.jpg"}));
        QTRY_VERIFY(!feed.isLoading());

        PhotoModerationState moderation;
        moderation.hidden = {"b.jpg"};
        PhotoModeration::write(folder.eventFolder(), moderation);
        // Told only after the file is written, because a scan started earlier could still read the
        // old rules.
        feed.moderationChanged();
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(feed), QStringList{"a.jpg"}, 10'000);
        // Hiding the leading photo makes the next one the hero, even though it is older and was on
        // the wall already.
        QCOMPARE(feed.heroPath(), folder.pathOf("a.jpg"));

        // A default state hides nothing, so b.jpg returns to its place by time.
        PhotoModeration::write(folder.eventFolder(), {});
        feed.moderationChanged();
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(feed), (QStringList{"b.jpg", "a.jpg"}), 10'000);
    }

    void aNewPhotoWaitsForApproval() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("a.jpg", 1);
        PhotoModerationState moderation;
        moderation.approvalRequired = true;
        moderation.approved = {"a.jpg"};
        PhotoModeration::write(folder.eventFolder(), moderation);
        LiveWallFeed feed;
        feed.setSource(sourceOf(folder));
        test::wait(feed.loadPhotos());
        QCOMPARE(namesOf(feed), QStringList{"a.jpg"});

        folder.addPhoto("b.jpg", 2);
        folder.addPhoto("c.jpg", 3);
        // Neither newcomer is in the approved set, so this scan must leave the list as it was.
        test::wait(feed.loadPhotos());
        QCOMPARE(namesOf(feed), QStringList{"a.jpg"});

        moderation.approved.insert("b.jpg");
        PhotoModeration::write(folder.eventFolder(), moderation);
        test::wait(feed.loadPhotos());
        QCOMPARE(namesOf(feed), (QStringList{"b.jpg", "a.jpg"}));

        // Turning approval off shows the photos that waited.
        moderation.approvalRequired = false;
        // c.jpg was never approved; the approved set still holds only a.jpg and b.jpg, and no
        // longer matters once the flag is off.
        PhotoModeration::write(folder.eventFolder(), moderation);
        test::wait(feed.loadPhotos());
        QCOMPARE(namesOf(feed), (QStringList{"c.jpg", "b.jpg", "a.jpg"}));
    }

    // Not knowing what is hidden, the wall shows nothing new (and never a hidden photo) until
    // the file can be read again.
    void aDamagedModerationFileShowsNothingNew() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("a.jpg", 1);
        folder.addPhoto("b.jpg", 2);
        PhotoModerationState moderation;
        moderation.hidden = {"b.jpg"};
        PhotoModeration::write(folder.eventFolder(), moderation);
        LiveWallFeed feed;
        feed.setSource(sourceOf(folder));
        // A first scan with readable rules gives the feed a list to hold on to when the file
        // breaks.
        test::wait(feed.loadPhotos());
        QCOMPARE(namesOf(feed), QStringList{"a.jpg"});

        const QString file = joinPath(folder.eventFolder(), PhotoModeration::fileName);
        // The text ends where a value should follow, so it is not valid JSON, although the hidden
        // name can still be seen in it.
        test::writeFile(file, R"({"hidden": ["b.jpg"], "approvalRequired": )");
        // Emptied as well, so that a copy under this name cannot supply the rules the main file
        // lost.
        test::writeFile(file + ".bak", "");
        folder.addPhoto("c.jpg", 3);
        test::wait(feed.loadPhotos());
        QCOMPARE(namesOf(feed), QStringList{"a.jpg"});
        QVERIFY(feed.moderationNotice());

        PhotoModeration::write(folder.eventFolder(), moderation);
        test::wait(feed.loadPhotos());
        // With the rules readable again, c.jpg comes in, b.jpg stays hidden and the notice goes
        // away.
        QCOMPARE(namesOf(feed), (QStringList{"c.jpg", "a.jpg"}));
        QVERIFY(!feed.moderationNotice());
    }

    void aWallStartedOverADamagedModerationFileWaits() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("a.jpg", 1);
        // In place before the first scan, so there is no earlier list to keep: the wall stays
        // empty and the notice is set.
        test::writeFile(joinPath(folder.eventFolder(), PhotoModeration::fileName), "{");
        LiveWallFeed feed;
        feed.setSource(sourceOf(folder));
        test::wait(feed.loadPhotos());
        QVERIFY(namesOf(feed).isEmpty());
        QVERIFY(feed.moderationNotice());
    }

    void stoppedFeedScansNoMore() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("a.jpg", 1);
        LiveWallFeed feed(nullptr, 50);
        feed.start(sourceOf(folder));
        QTRY_COMPARE(namesOf(feed), QStringList{"a.jpg"});
        feed.stopRefreshing();
        QVERIFY(!feed.isRefreshing());
        // A scan under way finishes.
        QTRY_VERIFY(!feed.isLoading());
        folder.addPhoto("b.jpg", 2);
        // About eight refresh intervals of 50 ms, enough for a refresh that was still running to
        // pick up b.jpg.
        QTest::qWait(400);
        QCOMPARE(namesOf(feed), QStringList{"a.jpg"});
    }

    void aScanOfAFolderLeftMeanwhileIsNotApplied() {
        LiveWallPhotoFolder first;
        first.addPhoto("first.jpg", 1);
        LiveWallPhotoFolder second;
        second.addPhoto("second.jpg", 1);
        LiveWallFeed feed(nullptr, noRefreshTick);
        {
            // The disk threads are held until the folder has changed, so the first scan is
            // still under way then.
            DiskThreadsHeld held;
            feed.start(sourceOf(first));
            // Changes the folder while the scan of the first one is still queued; the end of this
            // block then lets the threads go.
            feed.setSource(sourceOf(second));
        }
        QTRY_VERIFY(!feed.isLoading());
        QCOMPARE(namesOf(feed), QStringList{"second.jpg"});
        // Had the first folder's result been applied before the second's, the version would be 2.
        QCOMPARE(feed.listVersion(), 1);
    }

    void frameSizeIsReadAndKeptOnFailure() {
        LiveWallPhotoFolder folder;
        const QString frame = folder.pathOf("frame.png");
        // Only the dimensions are compared, so the pixels are left unfilled.
        QVERIFY(QImage(120, 90, QImage::Format_ARGB32).save(frame));
        LiveWallFeed feed(nullptr, noRefreshTick);
        feed.setSource(sourceOf(folder, frame));
        test::wait(feed.loadFrameCanvasSize());
        QCOMPARE(feed.frameCanvasSize(), QSize(120, 90));

        // A failed reading keeps the size as it is.
        feed.setSource(sourceOf(folder, frame));
        test::wait(feed.loadFrameCanvasSize());
        QCOMPARE(feed.frameCanvasSize(), QSize(120, 90));

        // A changed frame path clears the size; a frame that cannot be read brings none.
        feed.setSource(sourceOf(folder, folder.pathOf("missing.png")));
        // Cleared by setSource() itself, before any reading, so a size from the old frame is never
        // paired with the new path.
        QCOMPARE(feed.frameCanvasSize(), std::nullopt);
        test::wait(feed.loadFrameCanvasSize());
        QCOMPARE(feed.frameCanvasSize(), std::nullopt);

        // Once started, a new frame is measured at once.
        feed.start(sourceOf(folder, QString()));
        feed.setSource(sourceOf(folder, frame));
        // No reading is requested here, unlike above: a started feed does it after setSource().
        QTRY_COMPARE(feed.frameCanvasSize(), QSize(120, 90));
        feed.setSource(sourceOf(folder, QString()));
        QTRY_COMPARE(feed.frameCanvasSize(), std::nullopt);
    }
};

// A QCoreApplication is enough: QImage needs no window system, and its event loop serves the
// timers, the watcher and the scans.
QTEST_GUILESS_MAIN(TestLiveWallFeed)
#include "test_live_wall_feed.moc"
