/*
 * Drives the coroutine interface of EventStorage against temporary folders: the tests create,
 * save, pause and resume events, then check the returned models, the errors raised and the files
 * left on disk. test::wait() turns a task into a plain value, so the slots themselves stay
 * ordinary functions. The current event is loaded and cleared without naming a folder, so it could
 * carry over between slots; init() clears it each time, after APPDATA points to the temporary
 * folder.
 */
#include "base/app_error.h"
#include "event/event_storage.h"
#include "support/test_support.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace glimmora;

class TestEventStorage : public QObject {
    Q_OBJECT

    QTemporaryDir m_appData;
    QTemporaryDir m_dir;

private slots:
    void init() {
        m_dir = QTemporaryDir();
        qputenv("APPDATA", m_appData.path().toUtf8());
        test::wait(EventStorage::clearCurrentEvent());
    }

    void resumesOnTheCallersThreadWhileTheLoopRuns() {
        // The loop keeps turning while the disk work runs elsewhere.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        // A zero interval fires on each turn of the event loop, so ticks stays 0 if test::wait()
        // blocks the thread instead of letting the loop run.
        timer.start(0);
        QThread* resumedOn = nullptr;
        // The coroutine reaches its captures through the closure, so flow must be a named local
        // that outlives the wait; a temporary lambda would leave them dangling after the first
        // suspension.
        const auto flow = [&]() -> QCoro::Task<EventModel> {
            const NewEvent request{.eventDate = DateTime::nowLocal(),
                                   .eventName = "Gala",
                                   .saveLocation = m_dir.path()};
            EventModel created = co_await EventStorage::createEvent(request);
            for (int i = 0; i < 20; ++i) {
                co_await EventStorage::saveEvent(created);
            }
            resumedOn = QThread::currentThread();
            co_return co_await EventStorage::pauseEvent(created);
        };
        const EventModel paused = test::wait(flow());
        QCOMPARE(resumedOn, QThread::currentThread());
        QCOMPARE(paused.status(), EventStatus::Paused);
        QVERIFY(ticks > 0);
        const auto listed = test::wait(EventStorage::listEvents(m_dir.path()));
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0], paused);
        // Pausing also leaves no current event, while the listing above still finds the paused one
        // by its folder.
        QVERIFY(!test::wait(EventStorage::loadCurrentEvent()));
    }

    void resumingRebuildsTheGuestCsv() {
        const EventModel event =
            test::wait(EventStorage::createEvent({.eventDate = DateTime::nowLocal(),
                                                  .eventName = "Resumed",
                                                  .saveLocation = m_dir.path()}));
        const EventModel paused = test::wait(EventStorage::pauseEvent(event));
        const QString photos = event.eventFolderPath() + "/Photos/";
        test::writeFile(photos + "photo_a.jpg", "jpeg");
        test::writeFile(photos + "photo_a.json",
                        R"({"photoFileName":"photo_a.jpg","guestName":"Ann","guestMessage":"Hi",)"
                        R"("uploadedAt":"2026-03-05T10:00:00.000Z"})");
        // The photo and its record were written while the event was paused, so their row has to
        // come from the resume.
        const EventModel resumed = test::wait(EventStorage::resumeEvent(paused));
        QCOMPARE(resumed.status(), EventStatus::Running);
        const QList<QByteArray> rows =
            test::readFile(event.eventFolderPath() + "/guest_data.csv").split('\n');
        QCOMPARE(rows.value(0), QByteArray("S.No,photo,name,message,date,time"));
        // The check stops before date and time: 10:00 UTC reads differently in other local zones,
        // and no zone is set here.
        QVERIFY2(rows.value(1).startsWith("1,photo_a.jpg,Ann,Hi,"), rows.value(1).constData());
    }

    void raisesErrorsToTheAwaiter() {
        const auto flow = [&]() -> QCoro::Task<QString> {
            const QString folder = m_dir.path();
            try {
                co_await EventStorage::loadEvent(folder);
            } catch (const AppError& e) {
                co_return e.text();
            }
            // Reached only when loadEvent() raises nothing; the empty text then fails the
            // comparison.
            co_return QString();
        };
        QCOMPARE(test::wait(flow()),
                 QStringLiteral("Exception: Unable to load event data. Exception: event.json was "
                                "not found in the selected event folder."));
    }

    void concurrentSavesOfOneEventNeverTearTheDocument() {
        const EventModel event =
            test::wait(EventStorage::createEvent({.eventDate = DateTime::nowLocal(),
                                                  .eventName = "Busy",
                                                  .saveLocation = m_dir.path()}));
        const auto many = [&]() -> QCoro::Task<> {
            // Started together: their disk work overlaps on the pool.
            std::vector<QCoro::Task<>> saves;
            for (int i = 0; i < 16; ++i) {
                // Each save carries its own time, one microsecond apart from i = 0 to i = 15, so
                // no two of the 16 documents are equal.
                const EventModel changed =
                    event.copyWith({.updatedAt = DateTime::fromMicrosecondsSinceEpoch(
                                        1'700'000'000'000'000 + i, false)});
                saves.push_back(EventStorage::saveEvent(changed));
                // then() drops the bool, which makes this a Task<> that fits beside the saves in
                // one vector of 32 tasks.
                saves.push_back(EventStorage::syncGuestDataFromMetadata(event.eventFolderPath(),
                                                                        event.collectPhoneNumber())
                                    .then([](bool) {}));
            }
            for (auto& save : saves) {
                co_await save;
            }
        };
        test::wait(many());
        const EventModel loaded = test::wait(EventStorage::loadEvent(event.eventFolderPath()));
        // The id is the same in all copies, so this check does not depend on which save lands
        // last.
        QCOMPARE(loaded.eventId(), event.eventId());
        QVERIFY(!QFile::exists(event.eventFolderPath() + "/event.json.tmp"));
        QCOMPARE(test::wait(EventStorage::countEventPhotos(event.eventFolderPath())), 0);
    }
};

QTEST_GUILESS_MAIN(TestEventStorage)
#include "test_event_storage.moc"
