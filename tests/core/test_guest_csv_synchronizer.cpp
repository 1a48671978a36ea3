#include "app_error.h"
#include "app_paths.h"
#include "event_files.h"
#include "guest_csv_synchronizer.h"
#include "test_support.h"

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

    // Many requests overlap the rebuilds they wait for, and rebuilds of a missing folder fail
    // at once: every request must end exactly once, with the rebuild's answer.
    void overlappingRequestsEachEndOnce_data() {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("rebuilds that fail at once") << false;
        QTest::newRow("rebuilds that write") << true;
    }
    void overlappingRequestsEachEndOnce() {
        QFETCH(bool, folderExists);
        const QString folder =
            folderExists ? EventFiles::createEvent({.eventDate = DateTime::nowLocal(),
                                                    .eventName = "Sync",
                                                    .saveLocation = m_dir.path()})
                               .eventFolderPath()
                         : joinPath(m_dir.path(), "Moved Away");
        GuestCsvSynchronizer synchronizer;
        constexpr int requests = 400;
        int ended = 0;
        int synced = 0;
        int failed = 0;
        std::vector<QCoro::Task<>> running;
        running.reserve(requests);
        const auto request = [&]() -> QCoro::Task<> {
            try {
                if (co_await synchronizer.sync(folder)) {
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
            QTimer::singleShot(random.bounded(300), this,
                               [&] { running.push_back(request()); });
        }
        QVERIFY(QTest::qWaitFor([&] { return ended == requests; }, 60000));
        // A request resumed twice would end twice.
        QTest::qWait(300);
        QCOMPARE(ended, requests);
        QCOMPARE(synced, folderExists ? requests : 0);
        QCOMPARE(failed, folderExists ? 0 : requests);
    }
};

QTEST_GUILESS_MAIN(TestGuestCsvSynchronizer)
#include "test_guest_csv_synchronizer.moc"
