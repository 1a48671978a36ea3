#include "base/app_error.h"
#include "base/app_paths.h"
#include "event/photos_folder.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

class TestPhotosFolder : public QObject {
    Q_OBJECT

    QTemporaryDir m_event;

    // Without a name this is the Photos folder itself, otherwise the path of that entry in it.
    QString photos(const QString& name = {}) const {
        return name.isEmpty() ? PhotosFolder::of(m_event.path())
                              : joinPath(PhotosFolder::of(m_event.path()), name);
    }

    QStringList photosBy(PhotoFileRule rule) const {
        QStringList names;
        PhotosFolder::forEachFile(photos(), [&](const PhotosFolderFile& file) {
            if (PhotosFolder::isPhoto(rule, file)) {
                names << file.name;
            }
        });
        // Sorted because a folder is listed in no fixed order. The comparison goes by character
        // code, which puts ".hidden.png" before "B.JPEG" and capitals before "a.jpg".
        names.sort();
        return names;
    }

private slots:
    void init() {
        // The old folder is removed with everything in it when the new one takes its place.
        m_event = QTemporaryDir();
        // Five of these can count as photos. The rest must not: another picture type, a record, an
        // unfinished upload, a text, and a file called "jpg" that has no suffix.
        for (const char* name : {"a.jpg", "B.JPEG", "c.Png", "d.webp", ".hidden.png", "e.gif",
                                 "photo_1.json", "photo_1.jpg.part", "notes.txt", "jpg"}) {
            test::writeFile(photos(name), "x");
        }
        // A folder with a photo's name must not be counted either.
        QVERIFY(QDir().mkpath(photos("folder.jpg")));
    }

    // Which files count differs by reader: ".webp" only in the events list.
    void eachRuleCountsItsOwnPhotos_data() {
        QTest::addColumn<PhotoFileRule>("rule");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("events list")
            << PhotoFileRule::EventOwnPhotos
            << QStringList{".hidden.png", "B.JPEG", "a.jpg", "c.Png", "d.webp"};
        QTest::newRow("dashboard")
            << PhotoFileRule::Dashboard << QStringList{".hidden.png", "B.JPEG", "a.jpg", "c.Png"};
        QTest::newRow("live wall")
            << PhotoFileRule::LiveWall << QStringList{".hidden.png", "B.JPEG", "a.jpg", "c.Png"};
    }
    void eachRuleCountsItsOwnPhotos() {
        QFETCH(PhotoFileRule, rule);
        QFETCH(QStringList, expected);
        QCOMPARE(photosBy(rule), expected);
        QCOMPARE(PhotosFolder::countPhotos(m_event.path(), rule), expected.size());
    }

    // The dashboard and the wall follow a link to a picture; the events list counts only the
    // event's own files.
    void linksCountForTheDashboardAndTheWallOnly_data() {
        QTest::addColumn<PhotoFileRule>("rule");
        QTest::addColumn<bool>("linkCounts");
        QTest::newRow("events list") << PhotoFileRule::EventOwnPhotos << false;
        QTest::newRow("dashboard") << PhotoFileRule::Dashboard << true;
        QTest::newRow("live wall") << PhotoFileRule::LiveWall << true;
    }
    void linksCountForTheDashboardAndTheWallOnly() {
#ifndef Q_OS_UNIX
        QSKIP("links made by QFile::link are shortcuts here");
#endif
        QFETCH(PhotoFileRule, rule);
        QFETCH(bool, linkCounts);
        const int before = PhotosFolder::countPhotos(m_event.path(), rule);
        QVERIFY(QFile::link(photos("a.jpg"), photos("link.jpg")));
        QVERIFY(QFile::link(photos("gone.jpg"), photos("dangling.jpg")));
        QVERIFY(QFile::link(photos("folder.jpg"), photos("folder link.jpg")));
        QCOMPARE(PhotosFolder::countPhotos(m_event.path(), rule), before + (linkCounts ? 1 : 0));
        QCOMPARE(photosBy(rule).contains("link.jpg"), linkCounts);
    }

    void aMissingFolderCountsNothing_data() {
        QTest::addColumn<PhotoFileRule>("rule");
        QTest::newRow("events list") << PhotoFileRule::EventOwnPhotos;
        QTest::newRow("dashboard") << PhotoFileRule::Dashboard;
        QTest::newRow("live wall") << PhotoFileRule::LiveWall;
    }
    void aMissingFolderCountsNothing() {
        QFETCH(PhotoFileRule, rule);
        QCOMPARE(PhotosFolder::countPhotos(joinPath(m_event.path(), "missing"), rule), 0);
        QCOMPARE(PhotosFolder::countPhotos(QString(), rule), 0);
    }

    void listingAMissingFolderRaises() {
        try {
            PhotosFolder::forEachFile(joinPath(m_event.path(), "missing"),
                                      [](const PhotosFolderFile&) { QFAIL("a file listed"); });
            QFAIL("no error");
        } catch (const AppError& e) {
            QVERIFY(e.text().contains(QStringLiteral("Directory listing failed")));
        }
    }

    void recordFilesEndInJson_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("record");
        QTest::newRow("record") << "photo_1.json" << true;
        QTest::newRow("upper case") << "PHOTO_1.JSON" << true;
        // Only the very end of the name matters, so a record still under its temporary name is not
        // taken for one.
        QTest::newRow("a temporary") << "photo_1.json.tmp" << false;
        QTest::newRow("a photo") << "photo_1.jpg" << false;
    }
    void recordFilesEndInJson() {
        QFETCH(QString, name);
        QFETCH(bool, record);
        QCOMPARE(PhotosFolder::isRecordFileName(name), record);
    }
};

QTEST_GUILESS_MAIN(TestPhotosFolder)
#include "test_photos_folder.moc"
