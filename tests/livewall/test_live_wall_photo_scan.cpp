/*
 * Checks which photos of an event folder a live wall shows, in what order, and when a scan may
 * reuse what it read before. Apart from the record path test, the tests build a folder with
 * LiveWallPhotoFolder, where a higher number makes a newer photo, run LiveWallPhotoScan::scan on
 * it and mostly compare file names taken out by namesOf. Where several scans run on one scan
 * object, what it remembers between them is part of what is checked. Times are set by hand where a
 * result depends on them, so the speed of the test run does not decide it.
 */
#include "base/file_system.h"
#include "event/photo_record.h"
#include "event/photos_folder.h"
#include "live_wall_photo_folder.h"
#include "livewall/live_wall_photo_scan.h"
#include "support/folder_time.h"

#include <QTest>

#include <chrono>
#include <filesystem>

using namespace glimmora;

namespace {

// Moderation keeps its names in sets, while the data rows use lists because QTest columns read
// more easily that way; duplicates collapse here and the order is lost.
QSet<QString> namesIn(const QStringList& names) {
    return QSet<QString>(names.begin(), names.end());
}

// Reduces a scan result to file names in the scan's order, since the full paths contain a folder
// that differs from run to run.
QStringList namesOf(const std::optional<QList<LiveWallPhotoRecord>>& photos) {
    QStringList names;
    // A missing result and an empty one both come out as no names, so a test that must tell them
    // apart compares with std::nullopt itself. The list from value_or is a temporary, which the
    // range for keeps alive during the loop.
    for (const LiveWallPhotoRecord& photo : photos.value_or(QList<LiveWallPhotoRecord>())) {
        names << QFileInfo(photo.path).fileName();
    }
    return names;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table first, and the
// slot of the same name then runs once for each row.
class TestLiveWallPhotoScan : public QObject {
    Q_OBJECT

private slots:
    void recordPathReplacesTheFinalExtensionInAnyCase_data() {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("record");
        QTest::newRow("lower") << "/e/Photos/a.jpg"
                               << "/e/Photos/a.json";
        QTest::newRow("upper") << "/e/Photos/A.JPG"
                               << "/e/Photos/A.json";
        QTest::newRow("jpeg mixed") << "/e/Photos/b.JpEg"
                                    << "/e/Photos/b.json";
        QTest::newRow("png") << "/e/Photos/c.png"
                             << "/e/Photos/c.json";
        QTest::newRow("only the last") << "/e/Photos/d.png.jpg"
                                       << "/e/Photos/d.png.json";
    }
    // The photo's own name stays as written and just the last extension changes, to a lower-case
    // one: d.png.jpg has its record in d.png.json, not in d.json.
    void recordPathReplacesTheFinalExtensionInAnyCase() {
        QFETCH(QString, photo);
        QFETCH(QString, record);
        QCOMPARE(PhotosFolder::recordPathFor(photo), record);
    }

    // Three photos qualify, at minutes 1, 2 and 3. The rejected ones from addPhoto are all newer,
    // so one let through by mistake would stand in front of them and break the comparison.
    void showsPicturesWithACompleteRecordNewestFirst() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("old.jpeg", 1);
        folder.addPhoto("UPPER.JPG", 2, "Bo", "Cheers");
        folder.addPhoto("still.png", 3);
        folder.addPhoto("moving.gif", 4);
        // This record is complete and lies where the extension rule puts it (x.jpg.part gives
        // x.jpg.json), so the photo can be refused only for its own extension.
        folder.addPhoto("x.jpg.part", 5, "Ada", "Hello", "x.jpg.json");
        folder.addPhoto("blank message.jpg", 6, "Ada", "   ");
        folder.addPhoto("blank name.jpg", 7, " \t", "Hi");
        folder.addPhoto("no record.jpg", 8, "Ada", "Hello", QString(""));
        folder.addPhoto("array record.jpg", 9, "", "", QString(""));
        // Well-formed JSON that holds an array instead of an object: both texts are there, but not
        // under the names a record needs.
        folder.writeRecord("array record.json", "[\"Ada\",\"Hello\"]", 9);
        folder.addPhoto("broken record.jpg", 10, "", "", QString(""));
        // JSON cut off in the middle, as a half-written record would be. It must cost this one
        // photo its place and not the whole scan.
        folder.writeRecord("broken record.json", "{\"guestName\":", 10);
        QDir(folder.photos()).mkdir("folder.jpg");

        LiveWallPhotoScan scan;
        const auto photos = scan.scan(folder.eventFolder());
        QCOMPARE(namesOf(photos), (QStringList{"still.png", "UPPER.JPG", "old.jpeg"}));
        QCOMPARE(photos->at(1).path, folder.pathOf("UPPER.JPG"));
        QCOMPARE(photos->at(1).guestName, QStringLiteral("Bo"));
        QCOMPARE(photos->at(1).guestMessage, QStringLiteral("Cheers"));
    }

    void namesAndMessagesAreTrimmedAndLongOnesCut() {
        LiveWallPhotoFolder folder;
        // In UTF-16 the emoji takes two units. After maxGuestTextLength - 1 letters its first half
        // would be the last unit within the limit and its second half the first one beyond it.
        const QString longMessage =
            QString(LiveWallPhotoScan::maxGuestTextLength - 1, u'm') + QStringLiteral("😀 and more");
        folder.addPhoto("a.jpg", 1, "  Ada Lovelace \n", longMessage);
        LiveWallPhotoScan scan;
        const auto photos = scan.scan(folder.eventFolder());
        QCOMPARE(photos->size(), 1);
        QCOMPARE(photos->first().guestName, QStringLiteral("Ada Lovelace"));
        // The emoji would be split at the limit, so it goes whole.
        QCOMPARE(photos->first().guestMessage,
                 QString(LiveWallPhotoScan::maxGuestTextLength - 1, u'm'));
    }

    // Of minutes 1 to 50 the newest 35 are 50 down to 16. Once p50 is gone, the window moves to 49
    // down to 15, so p15, left out of the first result, has to be found by the second scan.
    void keepsTheNewest35AndTheNextComesBack() {
        LiveWallPhotoFolder folder;
        for (int minute = 1; minute <= 50; ++minute) {
            folder.addPhoto(QStringLiteral("p%1.jpg").arg(minute, 2, 10, QChar(u'0')), minute);
        }
        LiveWallPhotoScan scan;
        auto photos = scan.scan(folder.eventFolder());
        QCOMPARE(photos->size(), 35);
        QCOMPARE(namesOf(photos).first(), QStringLiteral("p50.jpg"));
        QCOMPARE(namesOf(photos).last(), QStringLiteral("p16.jpg"));

        // Only the picture is deleted here; a record left without its picture must not keep a
        // place on the wall.
        QVERIFY(QFile::remove(folder.pathOf("p50.jpg")));
        photos = scan.scan(folder.eventFolder());
        QCOMPARE(photos->size(), 35);
        QCOMPARE(namesOf(photos).first(), QStringLiteral("p49.jpg"));
        QCOMPARE(namesOf(photos).last(), QStringLiteral("p15.jpg"));
    }

    // The three photos of minute 5 are added out of order, so neither the order of creation nor a
    // plain listing is relied on. The name newest.jpg sorts after the others, which shows that
    // time decides first and the path only breaks ties.
    void equalTimesAreOrderedByPath() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("c.jpg", 5);
        folder.addPhoto("a.jpg", 5);
        folder.addPhoto("b.jpg", 5);
        folder.addPhoto("newest.jpg", 6);
        LiveWallPhotoScan scan;
        const QStringList expected{"newest.jpg", "a.jpg", "b.jpg", "c.jpg"};
        QCOMPARE(namesOf(scan.scan(folder.eventFolder())), expected);
        // A scan object with no memory of an earlier scan must reach the same order.
        QCOMPARE(namesOf(LiveWallPhotoScan().scan(folder.eventFolder())), expected);
    }

    void noFolderGivesNothing_data() {
        QTest::addColumn<bool>("emptyPath");
        QTest::newRow("empty event folder path") << true;
        QTest::newRow("Photos deleted") << false;
    }
    void noFolderGivesNothing() {
        QFETCH(bool, emptyPath);
        LiveWallPhotoFolder folder;
        folder.addPhoto("a.jpg", 1);
        // An empty path never means a "Photos" folder in the working directory.
        const QString workingDirectory = QDir::currentPath();
        // With the event folder as the working directory, a relative "Photos" would exist and hold
        // a.jpg, so an empty path treated as relative would give a photo instead of nothing.
        QDir::setCurrent(folder.eventFolder());
        LiveWallPhotoScan scan;
        if (emptyPath) {
            QCOMPARE(scan.scan(QString()), std::nullopt);
        } else {
            QVERIFY(QDir(folder.photos()).removeRecursively());
            QCOMPARE(scan.scan(folder.eventFolder()), std::nullopt);
        }
        // The working directory belongs to the whole process, so it is put back for the tests that
        // follow.
        QDir::setCurrent(workingDirectory);
    }

    // A record counts as changed when its time or its size differs. Bob is as long as Ada, so the
    // first rewrite changes neither, the second moves just the time from 1 to 2, and Carla then
    // adds two bytes at an unchanged time.
    void recordIsReadAgainOnlyWhenItsFileChanged() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("a.jpg", 1, "Ada", "Hello");
        LiveWallPhotoScan scan;
        QCOMPARE(scan.scan(folder.eventFolder())->first().guestName, QStringLiteral("Ada"));

        // Same size and time: the record kept from the last scan answers.
        folder.writeRecord("a.json", R"({"guestName":"Bob","guestMessage":"Hello"})", 1);
        QCOMPARE(scan.scan(folder.eventFolder())->first().guestName, QStringLiteral("Ada"));

        folder.writeRecord("a.json", R"({"guestName":"Bob","guestMessage":"Hello"})", 2);
        QCOMPARE(scan.scan(folder.eventFolder())->first().guestName, QStringLiteral("Bob"));

        folder.writeRecord("a.json", R"({"guestName":"Carla","guestMessage":"Hello"})", 2);
        QCOMPARE(scan.scan(folder.eventFolder())->first().guestName, QStringLiteral("Carla"));
    }

    // An idle wall does not list thousands of photos every second: a folder whose own time has
    // not moved has had nothing added, removed or renamed.
    void anUnchangedFolderIsNotListedAgain() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("a.jpg", 1, "Ada", "Hello");
        // The folder time is set explicitly so that it can be put back to exactly the same value
        // after the rewrite below.
        const auto settled = std::chrono::system_clock::now() - std::chrono::hours(1);
        QVERIFY(test::setFolderTime(folder.photos(), settled));
        LiveWallPhotoScan scan;
        QCOMPARE(scan.scan(folder.eventFolder())->first().guestName, QStringLiteral("Ada"));

        // Rewritten in place: the folder does not change, and the last answer stands.
        folder.writeRecord("a.json", R"({"guestName":"Bob","guestMessage":"Hello"})", 2);
        // Undoes whatever the rewrite did to the folder's time. The record itself now has a new
        // time, which would be noticed if the scan looked at it, so the old name proves that it
        // did not.
        QVERIFY(test::setFolderTime(folder.photos(), settled));
        QCOMPARE(scan.scan(folder.eventFolder())->first().guestName, QStringLiteral("Ada"));

        // A new photo changes the folder: everything is looked at again.
        folder.addPhoto("b.jpg", 3, "Cy", "Hi");
        const auto photosNow = scan.scan(folder.eventFolder());
        QCOMPARE(namesOf(photosNow), (QStringList{"b.jpg", "a.jpg"}));
        // Bob was on disk since the rewrite and shows up only now, because the new photo made the
        // scan look at the records again.
        QCOMPARE(photosNow->at(1).guestName, QStringLiteral("Bob"));
    }

    void moderationKeepsPhotosOffTheWall_data() {
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<bool>("approvalRequired");
        QTest::addColumn<QStringList>("approved");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        QTest::newRow("nothing decided")
            << none << false << none << QStringList{"c.jpg", "b.jpg", "a.jpg"};
        QTest::newRow("hidden") << QStringList{"b.jpg"} << false << none
                                << QStringList{"c.jpg", "a.jpg"};
        QTest::newRow("approval, none approved") << none << true << none << QStringList();
        QTest::newRow("approval, some approved")
            << none << true << QStringList{"a.jpg", "c.jpg"} << QStringList{"c.jpg", "a.jpg"};
        // Hiding wins over approval: c.jpg is in both lists and stays away, which leaves b.jpg
        // alone.
        QTest::newRow("approved, then hidden")
            << QStringList{"c.jpg"} << true << QStringList{"b.jpg", "c.jpg"}
            << QStringList{"b.jpg"};
    }

    // A folder that has not changed since the last scan still follows a new moderation, and a
    // photo shown again is back in its place.
    void moderationKeepsPhotosOffTheWall() {
        QFETCH(QStringList, hidden);
        QFETCH(bool, approvalRequired);
        QFETCH(QStringList, approved);
        QFETCH(QStringList, expected);
        LiveWallPhotoFolder folder;
        folder.addPhoto("a.jpg", 1);
        folder.addPhoto("b.jpg", 2);
        folder.addPhoto("c.jpg", 3);
        // An old and unmoved folder time lets the later scans answer from memory, which is the
        // case where a new moderation could be missed.
        QVERIFY(test::setFolderTime(folder.photos(),
                                    std::chrono::system_clock::now() - std::chrono::hours(1)));
        const QStringList all{"c.jpg", "b.jpg", "a.jpg"};
        LiveWallPhotoScan scan;
        QCOMPARE(namesOf(scan.scan(folder.eventFolder())), all);

        PhotoModerationState moderation;
        moderation.hidden = namesIn(hidden);
        moderation.approvalRequired = approvalRequired;
        moderation.approved = namesIn(approved);
        QCOMPARE(namesOf(scan.scan(folder.eventFolder(), moderation)), expected);
        // Without a moderation all three are back, so filtering must not remove photos from what
        // the scan object remembers.
        QCOMPARE(namesOf(scan.scan(folder.eventFolder())), all);
    }

    // Hidden photos do not count against the wall's limit: older ones take their places.
    void hiddenPhotosLeaveTheirPlacesToOlderOnes() {
        // 37 photos less two hidden ones leave exactly 35, down to p01. Were the limit applied
        // before the hiding, p37 to p03 would be picked and just 33 of them shown.
        LiveWallPhotoFolder folder;
        for (int minute = 1; minute <= 37; ++minute) {
            folder.addPhoto(QStringLiteral("p%1.jpg").arg(minute, 2, 10, QChar(u'0')), minute);
        }
        PhotoModerationState moderation;
        moderation.hidden = {"p37.jpg", "p20.jpg"};
        LiveWallPhotoScan scan;
        const QStringList names = namesOf(scan.scan(folder.eventFolder(), moderation));
        QCOMPARE(names.size(), 35);
        QCOMPARE(names.first(), QStringLiteral("p36.jpg"));
        QCOMPARE(names.last(), QStringLiteral("p01.jpg"));
        QVERIFY(!names.contains("p20.jpg"));
    }

    void oversizedRecordIsSkipped() {
        LiveWallPhotoFolder folder;
        folder.addPhoto("small.jpg", 1);
        folder.addPhoto("huge.jpg", 2, "", "", QString(""));
        // Valid JSON, padded with blanks beyond anything an upload can write.
        QByteArray record = R"({"guestName":"Ada","guestMessage":"Hello"})";
        // JSON allows blanks after the value, so the text still parses. The padding alone is as
        // long as the limit, and the object in front of it takes the file over.
        record.append(QByteArray(PhotoRecord::maxFileBytes, ' '));
        folder.writeRecord("huge.json", record, 2);
        LiveWallPhotoScan scan;
        QCOMPARE(namesOf(scan.scan(folder.eventFolder())), QStringList{"small.jpg"});
    }
};

// Provides a main function with a QCoreApplication and no GUI, so no display is needed. The moc
// include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestLiveWallPhotoScan)
#include "test_live_wall_photo_scan.moc"
