/*
 * Floods one GuestCsvSynchronizer with 2000 timed requests for two event folders and counts how
 * they end. Each request is a coroutine that adds to ended, and to synced or failed by its answer,
 * so a lost, doubled or wrong answer shows up as a wrong total.
 */
#include "base/app_error.h"
#include "base/app_paths.h"
#include "event/event_files.h"
#include "event/guest_csv_synchronizer.h"
#include "support/test_support.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vector>

using namespace glimmora;

class TestGuestCsvSynchronizer : public QObject {
    Q_OBJECT

    QTemporaryDir m_appData;
    QTemporaryDir m_dir;

private slots:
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
            // The second choice only names a path and creates nothing, so its rebuilds find no
            // folder to work in.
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
        // The folder is taken by value: the coroutine keeps its own copy after the timer's lambda
        // is gone.
        const auto request = [&](QString folder) -> QCoro::Task<> {
            try {
                if (co_await synchronizer.sync(folder, false)) {
                    ++synced;
                }
            } catch (const AppError& error) {
                // Another AppError message still ends the request but leaves failed short of 2000.
                // An exception of another type skips ++ended, and the wait below times out.
                if (error.message() == QStringLiteral("Event folder does not exist.")) {
                    ++failed;
                }
            }
            ++ended;
        };
        // Seeded, so a failure can be replayed; bursts of requests land in one loop turn.
        QRandomGenerator random(20261215);
        // Delays run from 0 to 299 ms, so about 7 requests fall on each millisecond; even i goes
        // to the first folder and odd i to the second, 1000 each.
        for (int i = 0; i < requests; ++i) {
            QTimer::singleShot(random.bounded(300), this, [&, folder = folders[i % 2]] {
                running.push_back(request(folder));
            });
        }
        QVERIFY(QTest::qWaitFor([&] { return ended == requests; }, 60000));
        // A request resumed twice would end twice.
        QTest::qWait(300);
        QCOMPARE(ended, requests);
        // A false answer counts in ended only, so synced would fall short here.
        QCOMPARE(synced, foldersExist ? requests : 0);
        QCOMPARE(failed, foldersExist ? 0 : requests);
    }
};

QTEST_GUILESS_MAIN(TestGuestCsvSynchronizer)
#include "test_guest_csv_synchronizer.moc"
