/*
 * Checks how the events list picks, remembers, restores and loads a folder of events, using real
 * folders and the controller without any window. The folder picker is replaced by a callback that
 * takes its answers from a queue, so a test first queues its answers and then starts selections.
 * Controller calls are coroutines: most tests wait for one before starting the next, while the
 * overlap test starts three and only then waits. The remembered location lives on disk and
 * outlasts a controller, so init() removes it before each test.
 */
#include "event/event_files.h"
#include "event/event_storage.h"
#include "support/test_support.h"
#include "ui/events/events_controller.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

namespace {

using Content = EventsController::Content;

} // namespace

class TestEventsController : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Answers for the picker in the order they will be asked for; an empty optional stands for a
    // cancelled picker.
    QList<std::optional<QString>> m_answers;
    // Counts how often the picker was opened, which shows whether a call that changed nothing did
    // ask.
    int m_asked = 0;

    // The callback refers to this object's queue, so answers may be queued before or after the
    // controller is built. A queue that has run out answers like a cancelled picker, and the
    // suggested folder passed in is ignored.
    EventsController::ChooseFolder chooser() {
        return [this](QString) -> QCoro::Task<std::optional<QString>> {
            ++m_asked;
            co_return m_answers.isEmpty() ? std::nullopt : m_answers.takeFirst();
        };
    }

    QString folder(const QString& name) {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Creates a real event through EventFiles and then adds files p0.jpg, p1.jpg and so on to its
    // Photos folder. They hold only the text "jpg", as they are there to be counted and not
    // decoded.
    EventModel addEvent(const QString& location, const QString& name, int photos = 0) {
        NewEvent request;
        request.eventName = name;
        request.clientName = QStringLiteral("Ada");
        request.eventDate = DateTime::local(QDate(2026, 3, 5), QTime(0, 0));
        request.saveLocation = location;
        const EventModel event = EventFiles::createEvent(request);
        for (int i = 0; i < photos; ++i) {
            writeFile(
                QDir(event.eventFolderPath()).filePath(QStringLiteral("Photos/p%1.jpg").arg(i)),
                "jpg");
        }
        return event;
    }

    static QStringList namesOf(const QList<EventModel>& events) {
        QStringList names;
        for (const EventModel& event : events) {
            names.append(event.eventName());
        }
        return names;
    }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        // APPDATA is set first, so it already points into the temporary folder when this path is
        // asked for. Removing the file matters because the folder is shared and earlier tests
        // leave a location behind.
        QFile::remove(EventFiles::lastEventLocationFile());
        m_answers.clear();
        m_asked = 0;
    }

    void noRememberedLocationAsksForOne() {
        EventsController events(chooser());
        wait(events.restoreLastEventLocation());
        QCOMPARE(events.content(), Content::NoLocation);
    }

    void anEmptyFolderIsChosenAndRemembered() {
        const QString empty = folder(QStringLiteral("empty"));
        m_answers = {empty};
        EventsController events(chooser());
        wait(events.selectEventLocation());
        QCOMPARE(events.location(), std::optional<QString>(empty));
        QCOMPARE(events.content(), Content::Empty);
        QCOMPARE(wait(EventStorage::loadLastEventLocation()), std::optional<QString>(empty));

        // Opening the list again restores it, and does not write it.
        EventsController again(chooser());
        wait(again.restoreLastEventLocation());
        QCOMPARE(again.location(), std::optional<QString>(empty));
        QCOMPARE(again.content(), Content::Empty);
    }

    void aRememberedFolderThatVanishedShowsNoLocation() {
        const QString gone = folder(QStringLiteral("gone"));
        // Saved while the folder still exists and deleted afterwards, which leaves a remembered
        // path that leads nowhere.
        wait(EventStorage::saveLastEventLocation(gone));
        QVERIFY(QDir(gone).removeRecursively());
        EventsController events(chooser());
        wait(events.restoreLastEventLocation());
        QCOMPARE(events.content(), Content::NoLocation);
    }

    // The counts appear together once every event is counted.
    void countsArriveTogether() {
        const QString location = folder(QStringLiteral("counted"));
        const EventModel one = addEvent(location, QStringLiteral("One"), 1);
        const EventModel none = addEvent(location, QStringLiteral("None"), 0);
        const EventModel twelve = addEvent(location, QStringLiteral("Twelve"), 12);
        m_answers = {location};
        EventsController events(chooser());
        QList<bool> partial;
        // Connected before loading starts, so each change is sampled. Every known count adds 1: a
        // sum of 0 or 3 is fine, while 1 or 2 means that only part of the counts had arrived.
        connect(&events, &EventsController::changed, &events, [&] {
            const int known = int(events.photoCount(one.eventId()).has_value()) +
                              int(events.photoCount(none.eventId()).has_value()) +
                              int(events.photoCount(twelve.eventId()).has_value());
            partial.append(known != 0 && known != 3);
        });
        wait(events.selectEventLocation());
        // The selection can finish before the photos are counted, so the counts are awaited
        // separately.
        QTRY_VERIFY(events.photoCount(twelve.eventId()).has_value());
        QVERIFY(!partial.contains(true));
        QCOMPARE(EventsController::photoCountText(*events.photoCount(one.eventId())), "1 Photo");
        QCOMPARE(EventsController::photoCountText(*events.photoCount(none.eventId())), "0 Photos");
        QCOMPARE(EventsController::photoCountText(*events.photoCount(twelve.eventId())),
                 "12 Photos");
        // The day comes first: 5 March 2026 reads 05/03/2026.
        QCOMPARE(EventsController::dateText(one), QStringLiteral("05/03/2026"));
    }

    // A slow restore and two quick choices: only the last choice's events are shown, under its
    // own path.
    void overlappingListingsApplyTheLatest() {
        const QString restored = folder(QStringLiteral("restored"));
        const QString first = folder(QStringLiteral("first"));
        const QString second = folder(QStringLiteral("second"));
        // Twenty events give the restore more to read than the two choices, which hold one event
        // each, so it is likely to end after them.
        for (int i = 0; i < 20; ++i) {
            addEvent(restored, QStringLiteral("Old %1").arg(i));
        }
        addEvent(first, QStringLiteral("First"));
        addEvent(second, QStringLiteral("Second"));
        wait(EventStorage::saveLastEventLocation(restored));
        m_answers = {first, second};
        EventsController events(chooser());
        // All three are started before any is waited for; waiting in between would remove the
        // overlap.
        auto restoring = events.restoreLastEventLocation();
        auto choosingFirst = events.selectEventLocation();
        auto choosingSecond = events.selectEventLocation();
        wait(std::move(choosingSecond));
        wait(std::move(choosingFirst));
        // Even the outdated tasks are waited for, so a late result that wrongly replaced the
        // newest one would be visible to the checks below.
        wait(std::move(restoring));
        QCOMPARE(events.location(), std::optional<QString>(second));
        QCOMPARE(namesOf(events.events()), QStringList{QStringLiteral("Second")});
        QVERIFY(!events.isLoading());
    }

    void aVanishedChoiceKeepsWhatWasShown() {
        const QString location = folder(QStringLiteral("kept"));
        addEvent(location, QStringLiteral("Kept"));
        // Only the path is made, not the folder, so choosing it fails.
        const QString vanished = m_dir.filePath(QStringLiteral("vanished"));
        m_answers = {location, vanished};
        EventsController events(chooser());
        wait(events.selectEventLocation());
        // Attached after the first load, so it records only what the failed choice reports.
        QSignalSpy notices(&events, &EventsController::notice);
        wait(events.selectEventLocation());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(),
                 QStringLiteral("Unable to load events: Exception: Selected event location does "
                                "not exist."));
        // The failed choice must leave the old path and the old events together; changing just one
        // would list events under a folder they are not in.
        QCOMPARE(events.location(), std::optional<QString>(location));
        QCOMPARE(namesOf(events.events()), QStringList{QStringLiteral("Kept")});
        QVERIFY(!events.isLoading());
    }

    void aCancelledPickerChangesNothing() {
        const QString location = folder(QStringLiteral("stays"));
        m_answers = {location, std::nullopt};
        EventsController events(chooser());
        wait(events.selectEventLocation());
        QSignalSpy changes(&events, &EventsController::changed);
        wait(events.selectEventLocation());
        // Two questions prove that the second selection did open the picker, so the missing change
        // comes from the cancel.
        QCOMPARE(m_asked, 2);
        QCOMPARE(changes.size(), 0);
        QCOMPARE(events.location(), std::optional<QString>(location));
    }
};

// No widgets are involved, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestEventsController)
#include "test_events_controller.moc"
