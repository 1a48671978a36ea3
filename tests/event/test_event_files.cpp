/*
 * Checks how events are kept on disk: the event.json in an event's folder, the pointer to the
 * current event and the remembered event location, the last two stored under the APPDATA folder.
 * The tests place or damage files by hand, call EventFiles, then compare the returned model or
 * error text and often the bytes left behind. The damage cases turn on a file, its .bak and its
 * .tmp. init runs before every test and every data row, giving each a new event folder and no
 * current event.
 */
#include "base/app_error.h"
#include "base/app_paths.h"
#include "event/event_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using test::readFile;
using test::writeFile;

namespace {

// The dates are fixed, so two calls with the same arguments give models that compare equal.
// updatedAt defaults to 2 March, one day after createdAt; a test about order passes its own.
EventModel makeEvent(const QString& folder, EventStatus status, const QString& id = "100",
                     const DateTime& updatedAt = DateTime::local(QDate(2026, 3, 2), QTime(9, 0))) {
    return EventModel(EventModel::Fields{
        .eventId = id,
        .eventName = lastPathPart(folder),
        .clientName = "Client",
        .eventDate = DateTime::local(QDate(2026, 3, 5), QTime(0, 0)),
        .eventFolderPath = folder,
        .status = status,
        .createdAt = DateTime::local(QDate(2026, 3, 1), QTime(9, 0)),
        .updatedAt = updatedAt,
    });
}

// Places an event folder with its document, as an older run of the application left it.
EventModel placeEvent(const QString& folder, EventStatus status, const QString& id = "100",
                      const DateTime& updatedAt = DateTime::local(QDate(2026, 3, 2), QTime(9, 0))) {
    const EventModel event = makeEvent(folder, status, id, updatedAt);
    // The file holds exactly toJsonString(), which lets a test compare its bytes with the model's
    // text later.
    writeFile(joinPath(folder, "event.json"), event.toJsonString());
    QDir().mkpath(joinPath(folder, "Photos"));
    return event;
}

// Runs the action and returns the text of what it threw. An action that throws nothing gives an
// empty string, so comparing with an expected message also proves that the call was refused. The
// text starts with the kind of error, such as "Exception: " or "Bad state: ".
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QString();
}

} // namespace

class TestEventFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_appData;
    // Replaced by init before each test, unlike m_appData, which stays for the whole run and so
    // keeps the remembered event location from one test to the next.
    QTemporaryDir m_dir;

    QString path(const QString& name) const { return joinPath(m_dir.path(), name); }

private slots:
    void init() {
        // Move assignment lets go of the previous test's folder, which is deleted along with its
        // files.
        m_dir = QTemporaryDir();
        QVERIFY(m_dir.isValid());
        qputenv("APPDATA", m_appData.path().toUtf8());
        // Must follow qputenv: the pointer's path is built from APPDATA, so clearing earlier would
        // act on the pointer of the user who runs the tests.
        EventFiles::clearCurrentEvent();
    }

    // The good backup is read and also written back as event.json, while the broken text ends up
    // in the backup. Nothing is thrown away, and the next load finds a sound document.
    void loadEventRepairsFromTheBackup() {
        const QString folder = path("Gala");
        const EventModel event = placeEvent(folder, EventStatus::Running);
        const QString document = joinPath(folder, "event.json");
        writeFile(document + ".bak", event.toJsonString());
        writeFile(document, "{broken");
        QCOMPARE(EventFiles::loadEvent(folder), event);
        QCOMPARE(readFile(document), event.toJsonString());
        QCOMPARE(readFile(document + ".bak"), QByteArray("{broken"));
    }

    void loadEventSurvivesACrashBetweenTheRenames() {
        // Killed after the document was moved to the backup and before the new one took its
        // place: the last good version is read again and put back.
        const QString folder = path("Gala");
        const EventModel event = placeEvent(folder, EventStatus::Running);
        const QString document = joinPath(folder, "event.json");
        QVERIFY(QFile::rename(document, document + ".bak"));
        // The half-written .tmp must be passed over: it is newer than the backup but was never
        // completed.
        writeFile(document + ".tmp", "{\"half");
        QCOMPARE(EventFiles::loadEvent(folder), event);
        QCOMPARE(readFile(document), event.toJsonString());
    }

    void loadEventFailures_data() {
        QTest::addColumn<QByteArray>("document");
        // An empty value in either column means that the file is not written at all.
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing") << QByteArray() << QByteArray()
                                 << "Exception: Unable to load event data. Exception: event.json "
                                    "was not found in the selected event folder.";
        // Both files are unusable here, and the message is about the document: "[]" parses as JSON
        // but is not an object.
        QTest::newRow("array, bad backup")
            << QByteArray("[]") << QByteArray("{}")
            << "Exception: Unable to load event data. Exception: Invalid event JSON format.";
        // An eventId of one space counts as empty. The inner error keeps its own kind,
        // FormatException, inside the outer "Unable to load event data" text.
        QTest::newRow("missing id")
            << QByteArray("{\"eventId\": \" \"}") << QByteArray()
            << "Exception: Unable to load event data. FormatException: Missing or empty "
               "\"eventId\".";
    }
    void loadEventFailures() {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, backup);
        QFETCH(QString, error);
        const QString folder = path("Broken");
        QDir().mkpath(folder);
        if (!document.isEmpty()) {
            writeFile(joinPath(folder, "event.json"), document);
        }
        if (!backup.isEmpty()) {
            writeFile(joinPath(folder, "event.json.bak"), backup);
        }
        QCOMPARE(errorOf([&] { EventFiles::loadEvent(folder); }), error);
    }

    // The folder path comes from the stored document and not from the argument of loadEvent. After
    // the move the model still names "Original", which no longer exists.
    void loadEventKeepsTheStoredFolderPath() {
        const QString moved = path("Moved");
        const EventModel event = placeEvent(path("Original"), EventStatus::Running);
        QVERIFY(QDir().rename(path("Original"), moved));
        const EventModel loaded = EventFiles::loadEvent(moved);
        QCOMPARE(loaded.eventFolderPath(), event.eventFolderPath());
        // Saving goes by the stored path, so it is refused instead of bringing the old folder
        // back.
        QCOMPARE(errorOf([&] { EventFiles::saveEvent(loaded); }),
                 QStringLiteral(
                     "Exception: Cannot save event because its event folder does not exist."));
        // The moved event is still listed, because listing goes by the folders found on disk.
        QCOMPARE(EventFiles::listEvents(m_dir.path()).size(), 1);
    }

    // Event 1 was updated yesterday and event 2 today, so 2 must come first although its folder is
    // placed second and sorts after "A". Everything else placed here must be left out.
    void listEventsNewestFirst() {
        const QDate today = QDate::currentDate();
        placeEvent(path("A"), EventStatus::Paused, "1",
                   DateTime::local(today.addDays(-1), QTime(9, 0)));
        placeEvent(path("B"), EventStatus::Running, "2", DateTime::local(today, QTime(9, 0)));
        // Both dot-named folders hold a valid running event, so only their names can keep them off
        // the list.
        placeEvent(path(".A_creating_1765"), EventStatus::Running, "3");
        placeEvent(path(".Hidden Party"), EventStatus::Running, "4");
        // A plain file and a folder without event.json are passed over without an error.
        writeFile(path("notes.txt"), "plain file");
        QDir().mkpath(path("Empty"));
        const QList<EventModel> events = EventFiles::listEvents(m_dir.path());
        QCOMPARE(events.size(), 2);
        QCOMPARE(events[0].eventId(), QStringLiteral("2"));
        QCOMPARE(events[1].eventId(), QStringLiteral("1"));
        // A location that does not exist gives an empty list and does not throw.
        QVERIFY(EventFiles::listEvents(path("missing")).isEmpty());
    }

    // Only a running event has a pointer: creating and resuming write it, pausing and closing
    // remove it. Each call returns a new model, which the next step must take, since the earlier
    // one still holds the old status.
    void statusChangesMoveThePointer() {
        const EventModel created = EventFiles::createEvent(
            {.clientName = "C", .eventName = "Show", .saveLocation = m_dir.path()});
        const QString pointer = EventFiles::currentEventFile();
        QVERIFY(QFile::exists(pointer));
        // The .bak counts too: loadCurrentEvent falls back to it, so one left behind could reopen
        // an event that was paused or closed.
        const auto noPointerFiles = [&] {
            return !QFile::exists(pointer) && !QFile::exists(pointer + ".tmp") &&
                   !QFile::exists(pointer + ".bak");
        };
        const EventModel paused = EventFiles::pauseEvent(created);
        QCOMPARE(paused.status(), EventStatus::Paused);
        // Not strictly later, since both calls can fall on the same clock reading.
        QVERIFY(paused.updatedAt() >= created.updatedAt());
        QVERIFY(noPointerFiles());
        const EventModel resumed = EventFiles::resumeEvent(paused);
        QCOMPARE(resumed.status(), EventStatus::Running);
        QVERIFY(QFile::exists(pointer));
        QCOMPARE(EventFiles::readEventModelFromFile(pointer), resumed);
        const EventModel closed = EventFiles::closeEvent(resumed);
        QVERIFY(noPointerFiles());
        QCOMPARE(EventFiles::loadEvent(created.eventFolderPath()), closed);

        // Closing is final. The bytes are taken before the two refused calls to show that a
        // refusal leaves the document untouched, updatedAt included.
        const QByteArray before = readFile(joinPath(closed.eventFolderPath(), "event.json"));
        QCOMPARE(errorOf([&] { EventFiles::pauseEvent(closed); }),
                 QStringLiteral("Bad state: A closed event cannot be paused."));
        QCOMPARE(errorOf([&] { EventFiles::resumeEvent(closed); }),
                 QStringLiteral("Bad state: A closed event cannot be resumed."));
        QCOMPARE(readFile(joinPath(closed.eventFolderPath(), "event.json")), before);
        QVERIFY(noPointerFiles());
    }

    // How an event name becomes a folder name. "  My:Event?  " is trimmed to "My:Event?", then ":"
    // and "?" each turn into "_", giving "My_Event_".
    void createEventBuildsTheFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("phone");
        QTest::newRow("reserved characters") << "  My:Event?  "
                                             << "My_Event_" << true;
        // Windows drops dots at the end of a folder name, so they are removed before the path is
        // stored and compared.
        QTest::newRow("trailing dots") << "Party..."
                                       << "Party" << false;
        // Each run of whitespace becomes one space: the two tabs give one, and so does the space,
        // line break and space before "Eve".
        QTest::newRow("whitespace runs") << "New\t\tYear \n Eve"
                                         << "New Year Eve" << false;
        // Seven reserved characters give seven underscores, one each. With ":" and "?" from the
        // first row, all nine that Windows forbids are covered.
        QTest::newRow("all reserved") << "a<b>c\"d/e\\f|g*h"
                                      << "a_b_c_d_e_f_g_h" << false;
    }
    void createEventBuildsTheFolder() {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(bool, phone);
        // None of these three levels exists, so createEvent has to make the parents as well.
        const QString location = path("not/yet/there");
        const EventModel event = EventFiles::createEvent({.clientName = "Client",
                                                          .collectPhoneNumber = phone,
                                                          .eventDate = DateTime::nowLocal(),
                                                          .eventName = name,
                                                          .saveLocation = location});
        const QString expectedFolder = joinPath(location, folder);
        QCOMPARE(event.eventFolderPath(), expectedFolder);
        QCOMPARE(event.status(), EventStatus::Running);
        QCOMPARE(event.createdAt(), event.updatedAt());
        QCOMPARE(event.eventId().size(), 16);
        QVERIFY(QFileInfo(joinPath(expectedFolder, "Photos")).isDir());
        // The document is written once into a new folder, so there is no earlier version to keep
        // as a backup.
        QVERIFY(!QFile::exists(joinPath(expectedFolder, "event.json.bak")));
        // The CSV starts with its header alone, and the phone column stands between message and
        // date only when phone numbers are collected.
        QCOMPARE(readFile(joinPath(expectedFolder, "guest_data.csv")),
                 phone ? QByteArray("S.No,photo,name,message,phone,date,time\n")
                       : QByteArray("S.No,photo,name,message,date,time\n"));
        QCOMPARE(EventFiles::loadEvent(expectedFolder), event);
        QCOMPARE(EventFiles::loadCurrentEvent(), std::optional<EventModel>(event));
        // The finished folder must be the only entry, with no working folder left beside it.
        // QDir::Hidden is needed because dot-named entries are hidden on Unix.
        QCOMPARE(QDir(location).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{folder});
    }

    void createEventRefusals() {
        // " ... " is not blank, but nothing remains of it once spaces and dots are stripped.
        QCOMPARE(errorOf([&] {
                     EventFiles::createEvent({.eventName = " ... ", .saveLocation = m_dir.path()});
                 }),
                 QStringLiteral("Exception: Event name cannot be empty."));
        writeFile(path("Taken/keep.txt"), "mine");
        QCOMPARE(errorOf([&] {
                     EventFiles::createEvent({.eventName = "Taken", .saveLocation = m_dir.path()});
                 }),
                 QStringLiteral("Exception: An event folder with this name already exists."));
        // The refused call added no event files to the folder that was already there.
        QCOMPARE(QDir(path("Taken")).entryList(QDir::Files), QStringList{"keep.txt"});
        // Folders that Windows cannot hold are refused before anything is made.
        for (const QString& name : {QStringLiteral("CON"), QString(120, u'n')}) {
            // CON is a device name on Windows, and the other name is 120 letters long. Only the
            // prefix is compared; it is enough to show that the call threw, as errorOf gives an
            // empty string otherwise.
            QVERIFY(errorOf([&] {
                        EventFiles::createEvent({.eventName = name, .saveLocation = path("New")});
                    }).startsWith(QStringLiteral("Exception: ")));
        }
        QVERIFY(!QFileInfo::exists(path("New")));
    }

    // A leading dot is accepted in a name and kept in the folder's name. The event is complete on
    // disk, yet listEvents skips it like any other dot-named folder.
    void hiddenEventsAreNotListed() {
        EventFiles::createEvent({.eventName = ".secret", .saveLocation = m_dir.path()});
        QVERIFY(QFileInfo(path(".secret/event.json")).isFile());
        QVERIFY(EventFiles::listEvents(m_dir.path()).isEmpty());
    }

    void pointerReopensOnlyTheSameRunningEvent_data() {
        QTest::addColumn<QString>("folderState");
        QTest::addColumn<bool>("reopened");
        QTest::newRow("running") << "running" << true;
        QTest::newRow("paused since") << "paused" << false;
        QTest::newRow("other id") << "other" << false;
        QTest::newRow("folder gone") << "gone" << false;
        QTest::newRow("broken pointer, good backup") << "brokenPointer" << true;
        QTest::newRow("broken pointer and backup") << "brokenBoth" << false;
    }
    // The pointer is only a hint: the event reopens if the folder still holds the same id with
    // status running. Otherwise the pointer is removed, so the next start does not try it again.
    void pointerReopensOnlyTheSameRunningEvent() {
        QFETCH(QString, folderState);
        QFETCH(bool, reopened);
        const QString folder = path("Live");
        const EventModel event = placeEvent(folder, EventStatus::Running, "42");
        EventFiles::setCurrentEvent(event);
        const QString pointer = EventFiles::currentEventFile();
        if (folderState == "paused") {
            // Overwrites event.json alone, so the pointer goes on saying that the event is
            // running.
            placeEvent(folder, EventStatus::Paused, "42");
        } else if (folderState == "other") {
            placeEvent(folder, EventStatus::Running, "43");
        } else if (folderState == "gone") {
            QDir(folder).removeRecursively();
        } else if (folderState == "brokenPointer") {
            // The second call moves the first pointer to .bak. Without it there would be no good
            // backup to fall back to.
            EventFiles::setCurrentEvent(event);
            writeFile(pointer, "not json");
        } else if (folderState == "brokenBoth") {
            writeFile(pointer, "not json");
            // "{}" parses as JSON but describes no event, so the backup fails as well.
            writeFile(pointer + ".bak", "{}");
        }
        const std::optional<EventModel> current = EventFiles::loadCurrentEvent();
        QCOMPARE(current.has_value(), reopened);
        if (reopened) {
            QCOMPARE(*current, event);
            // The pointer file itself must be sound again, not just the returned model.
            QCOMPARE(EventFiles::readEventModelFromFile(pointer), event);
        } else {
            QVERIFY(!QFile::exists(pointer));
            QVERIFY(!QFile::exists(pointer + ".bak"));
        }
    }

    // When the id matches but the records differ, the folder wins. The pointer says 2 March and
    // event.json says 3 March; loading returns the 3 March record and rewrites the pointer with
    // it.
    void pointerFollowsTheFolderRecord() {
        const QString folder = path("Live");
        const EventModel stale = placeEvent(folder, EventStatus::Running, "42");
        EventFiles::setCurrentEvent(stale);
        const EventModel fresh =
            stale.copyWith({.updatedAt = DateTime::local(QDate(2026, 3, 3), QTime(8, 0))});
        writeFile(joinPath(folder, "event.json"), fresh.toJsonString());
        QCOMPARE(EventFiles::loadCurrentEvent(), std::optional<EventModel>(fresh));
        QCOMPARE(EventFiles::readEventModelFromFile(EventFiles::currentEventFile()), fresh);
    }

    void pointerLivesInTheApplicationFolder() {
        QCOMPARE(EventFiles::currentEventFile(),
                 joinPath(m_appData.path(), "QuorvelEvent", "current_event.json"));
        // An empty APPDATA counts as unset. m_appData lies under the temporary folder, so a path
        // outside that shows the fallback was taken.
        qputenv("APPDATA", "");
        QVERIFY(!EventFiles::currentEventFile().startsWith(QDir::tempPath()));
        QVERIFY(EventFiles::currentEventFile().endsWith(
            joinPath("QuorvelEvent", "current_event.json")));
        // A failed check above returns before this line; init then sets the variable for the next
        // test.
        qputenv("APPDATA", m_appData.path().toUtf8());
    }

    void lastEventLocation() {
        QCOMPARE(errorOf([] { EventFiles::saveLastEventLocation("   "); }),
                 QStringLiteral("Invalid argument(s): Event location cannot be empty."));
        QCOMPARE(errorOf([&] { EventFiles::saveLastEventLocation(path("missing")); }),
                 QStringLiteral("Exception: Selected event location does not exist."));
        // Neither refused call may have stored anything.
        QVERIFY(!EventFiles::loadLastEventLocation());

        QDir().mkpath(path("Events"));
        // The spaces around the path are trimmed before it is checked and stored.
        EventFiles::saveLastEventLocation("  " + path("Events") + " ");
        QCOMPARE(EventFiles::loadLastEventLocation(), std::optional<QString>(path("Events")));
        const Json saved = Json::parse(readFile(EventFiles::lastEventLocationFile()).toStdString());
        QCOMPARE(QString::fromStdString(saved.begin().key()), QStringLiteral("path"));
        // The time is stored in UTC, marked by the closing Z, and the whole file is a single line.
        QVERIFY(QString::fromStdString(saved["updatedAt"].get<std::string>()).endsWith(u'Z'));
        QVERIFY(!readFile(EventFiles::lastEventLocationFile()).contains('\n'));

        // A broken file falls back to its backup.
        QDir().mkpath(path("Other"));
        // This save pushes "Events" into the backup, which is why breaking the file brings back
        // "Events" and not "Other".
        EventFiles::saveLastEventLocation(path("Other"));
        writeFile(EventFiles::lastEventLocationFile(), "{oops");
        QCOMPARE(EventFiles::loadLastEventLocation(), std::optional<QString>(path("Events")));

        // A remembered folder that has since been deleted counts as none.
        QDir(path("Events")).removeRecursively();
        QVERIFY(!EventFiles::loadLastEventLocation());
    }

    void generatedIdsAreDistinct() {
        const QString a = EventFiles::generateEventId();
        const QString b = EventFiles::generateEventId();
        QVERIFY(a != b);
        QCOMPARE(a.size(), 16);
        // Two ids made one right after the other must still rise as numbers. Sixteen digits fit in
        // 64 bits, and toLongLong gives 0 for text that is not a number, so b has to be numeric to
        // pass.
        QVERIFY(b.toLongLong() > a.toLongLong());
    }
};

QTEST_GUILESS_MAIN(TestEventFiles)
#include "test_event_files.moc"
