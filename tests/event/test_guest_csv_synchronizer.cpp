/*
 * Puts GuestCsvSynchronizer under load and under write failures, checking that each request gets
 * one answer and that guest_data.csv ends up complete. One test fires overlapping requests from
 * timers and counts how they end; the other blocks the CSV, adds guests meanwhile, then lifts the
 * block and waits for the rows to appear. Both depend on a running event loop, which the Qt wait
 * helpers provide.
 */
#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/json_values.h"
#include "event/event_files.h"
#include "event/guest_csv_synchronizer.h"
#include "support/held_file.h"
#include "support/test_support.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vector>

using namespace glimmora;

class TestGuestCsvSynchronizer : public QObject {
    Q_OBJECT

    QTemporaryDir m_appData;
    // Shared by all tests and rows, as no init replaces it, so every event made here needs a name
    // of its own.
    QTemporaryDir m_dir;

private slots:
    // createEvent also writes the current event pointer, which must not land in the real
    // application folder.
    void initTestCase() { qputenv("APPDATA", m_appData.path().toUtf8()); }

    // Many requests for two events overlap the rebuilds they wait for, and rebuilds of a
    // missing folder fail at once: every request must end exactly once, with its answer.
    void overlappingRequestsEachEndOnce_data() {
        QTest::addColumn<bool>("foldersExist");
        QTest::newRow("rebuilds that fail at once") << false;
        QTest::newRow("rebuilds that write") << true;
    }
    void overlappingRequestsEachEndOnce() {
        QFETCH(bool, foldersExist);
        QStringList folders;
        for (const QString& name : {QStringLiteral("First"), QStringLiteral("Second")}) {
            // The "Moved Away" folders are never made, so a rebuild there has nothing to work on
            // and fails.
            folders.append(foldersExist
                               ? EventFiles::createEvent({.eventDate = DateTime::nowLocal(),
                                                          .eventName = name,
                                                          .saveLocation = m_dir.path()})
                                     .eventFolderPath()
                               : joinPath(m_dir.path(), name + " Moved Away"));
        }
        GuestCsvSynchronizer synchronizer;
        constexpr int requests = 2000;
        int ended = 0;
        int synced = 0;
        int failed = 0;
        std::vector<QCoro::Task<>> running;
        running.reserve(requests);
        // The folder is taken by value because the coroutine outlives the timer callback that
        // passes it. The counters are reached through the lambda itself, which therefore has to
        // live until the last request has ended.
        const auto request = [&](QString folder) -> QCoro::Task<> {
            try {
                // A false answer, or an AppError with other words, raises only the ended count.
                // The totals at the end then show it as a missing success or failure.
                if (co_await synchronizer.sync(folder, false)) {
                    ++synced;
                }
            } catch (const AppError& error) {
                if (error.message() == QStringLiteral("Event folder does not exist.")) {
                    ++failed;
                }
            }
            ++ended;
        };
        // Seeded, so a failure can be replayed; bursts of requests land in one loop turn.
        QRandomGenerator random(20261215);
        for (int i = 0; i < requests; ++i) {
            // 2000 requests over 300 possible delays make nearly seven per millisecond on average,
            // and i % 2 gives each folder 1000 of them.
            QTimer::singleShot(random.bounded(300), this, [&, folder = folders[i % 2]] {
                // The task is kept so that its coroutine stays alive while it waits for a rebuild.
                running.push_back(request(folder));
            });
        }
        QVERIFY(QTest::qWaitFor([&] { return ended == requests; }, 60000));
        // A request resumed twice would end twice.
        QTest::qWait(300);
        // The wait above stops as soon as the count is reached; checking again after a pause
        // catches a request that ends a second time.
        QCOMPARE(ended, requests);
        QCOMPARE(synced, foldersExist ? requests : 0);
        QCOMPARE(failed, foldersExist ? 0 : requests);
    }

    // A CSV that could not be written (held by a spreadsheet program, or its backup name
    // taken) is rebuilt again later with every row, without another upload asking for it.
    void aFailedWriteIsRetriedWithEveryRow_data() {
        QTest::addColumn<bool>("heldByAnotherProgram");
        QTest::newRow("backup name taken") << false;
        QTest::newRow("held without sharing") << true;
    }
    void aFailedWriteIsRetriedWithEveryRow() {
        QFETCH(bool, heldByAnotherProgram);
        if (heldByAnotherProgram && !test::HeldFile::available()) {
            QSKIP("Only Windows keeps a file that another process holds open from being replaced");
        }
        // The row's tag serves as the event name, which gives each row its own folder.
        const QString folder =
            EventFiles::createEvent({.eventDate = DateTime::nowLocal(),
                                     .eventName = QString::fromUtf8(QTest::currentDataTag()),
                                     .saveLocation = m_dir.path()})
                .eventFolderPath();
        const QString csv = joinPath(folder, QStringLiteral("guest_data.csv"));
        GuestCsvSynchronizer synchronizer(nullptr, 100);
        // Stores a photo and its record as an upload would and returns the record's path for sync.
        // The id becomes the last digit of the seconds, "2" giving 10:00:02, so ids must be single
        // digits and their order is the upload order.
        const auto addGuest = [&](const QString& id) {
            Json record = Json::object();
            record["eventId"] = "1";
            record["submissionId"] = id.toStdString();
            record["photoFileName"] = ("photo_" + id + ".jpg").toStdString();
            record["guestName"] = ("Guest " + id).toStdString();
            record["guestMessage"] = "Hello";
            record["deviceId"] = nullptr;
            record["uploadedAt"] = ("2026-03-07T10:00:0" + id + ".000Z").toStdString();
            const QString recordFile = joinPath(folder, "Photos", "photo_" + id + ".json");
            test::writeFile(joinPath(folder, "Photos", "photo_" + id + ".jpg"), "jpeg");
            test::writeFile(recordFile, dumpJson(record));
            return recordFile;
        };
        // The first sync must succeed, so that a CSV with one guest exists before the writing is
        // blocked.
        QVERIFY(test::wait(synchronizer.sync(folder, false, addGuest("1"))));

        test::HeldFile holder;
        if (heldByAnotherProgram) {
            QVERIFY(holder.hold(csv, test::HeldFile::Sharing::None));
        } else {
            // The backup's name is taken by a folder. The "blocker" inside keeps it from being
            // empty, so it can be neither replaced by a rename nor removed by a simple delete.
            QFile::remove(csv + ".bak");
            QVERIFY(QDir().mkpath(csv + ".bak/blocker"));
        }
        // A CSV that cannot be written is answered with false, not with an exception. Both guests'
        // records are on disk already, so a later rebuild can find them.
        QVERIFY(!test::wait(synchronizer.sync(folder, false, addGuest("2"))));
        QVERIFY(!test::wait(synchronizer.sync(folder, false, addGuest("3"))));
        // The block stays for a while, so attempts made in this time fail too and the retrying has
        // to go on.
        QTest::qWait(300);
        if (heldByAnotherProgram) {
            QVERIFY(holder.release());
        } else {
            QVERIFY(QDir(csv + ".bak").removeRecursively());
        }
        // No sync is requested after the block is lifted: guest 3 can only appear through the
        // synchronizer's own retry.
        QVERIFY(QTest::qWaitFor(
            [&] { return QString::fromUtf8(test::readFile(csv)).contains("Guest 3"); }, 10000));
        const QStringList lines =
            QString::fromUtf8(test::readFile(csv)).split(u'\n', Qt::SkipEmptyParts);
        // The header and three guests in upload order, with no row lost or doubled by the failed
        // attempts.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[1].contains("Guest 1"));
        QVERIFY(lines[2].contains("Guest 2"));
        QVERIFY(lines[3].contains("Guest 3"));
    }
};

QTEST_GUILESS_MAIN(TestGuestCsvSynchronizer)
#include "test_guest_csv_synchronizer.moc"
