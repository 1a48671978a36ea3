/*
 * Drives CreateEventController without a window: it fills in the form's fields, presses create and
 * checks the errors, date limits and details that come back. Each test builds its own controller
 * over chooser(), which reads m_answer at the moment a folder is asked for, so a test sets
 * m_answer before it awaits selectSaveLocation. init points APPDATA into the temporary folder and
 * removes the remembered location, so one test's choice isn't offered to the next. Folders made
 * under m_dir do outlast a test, so tests that care about a folder's contents use names of their
 * own.
 */
#include "event/event_files.h"
#include "event/event_storage.h"
#include "support/test_support.h"
#include "ui/create_event/create_event_controller.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

namespace {

using Field = CreateEventController::Field;

const QList<Field> allFields{Field::EventName, Field::ClientName, Field::EventDate,
                             Field::SaveLocation};

} // namespace

class TestCreateEventController : public QObject {
    Q_OBJECT

private:
    // Qt Test runs the test functions on one object, so this folder is shared by them and goes
    // away with the object.
    QTemporaryDir m_dir;
    // What the folder picker will answer; no value stands for a cancelled picker.
    std::optional<QString> m_answer;

    // The lambda holds this rather than a copy of the answer, so m_answer may still change after
    // the controller is built.
    CreateEventController::ChooseFolder chooser() {
        return [this](QString) -> QCoro::Task<std::optional<QString>> {
            // Hands out a fresh copy, so m_answer keeps its value if the picker is asked again.
            co_return std::optional<QString>(m_answer);
        };
    }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        // Set before the path is asked for below, so that a location worked out from APPDATA lies
        // in the temporary folder.
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        QFile::remove(EventFiles::lastEventLocationFile());
        m_answer.reset();
    }

    void errorsShowOnlyAfterAnIncompletePress() {
        CreateEventController create(chooser());
        for (const Field field : allFields) {
            QVERIFY(create.errorFor(field).isEmpty());
        }
        // With nothing filled in, the press returns no details, and from then on all four fields
        // report their errors together.
        QVERIFY(!create.createEvent());
        QCOMPARE(create.errorFor(Field::EventName), QStringLiteral("Please enter an event name"));
        QCOMPARE(create.errorFor(Field::ClientName), QStringLiteral("Please enter a client name"));
        QCOMPARE(create.errorFor(Field::EventDate), QStringLiteral("Please select an event date"));
        QCOMPARE(create.errorFor(Field::SaveLocation),
                 QStringLiteral("Please choose a save location"));
        // Typing clears its error at once; blanks count as missing.
        create.setEventName(QStringLiteral("G"));
        QVERIFY(create.errorFor(Field::EventName).isEmpty());
        // Three blanks make a text that isn't empty, yet the error has to stay.
        create.setClientName(QStringLiteral("   "));
        QVERIFY(!create.errorFor(Field::ClientName).isEmpty());
        create.setEventDate(QDate(2026, 3, 5));
        QVERIFY(create.errorFor(Field::EventDate).isEmpty());
    }

    // A name whose folder Windows cannot hold is refused on the press, on every platform: the
    // event folder may move to a Windows PC.
    void aNameWindowsCannotHoldIsRefusedOnThePress_data() {
        QTest::addColumn<QString>("eventName");
        QTest::addColumn<int>("locationDepth");
        // Windows keeps device names reserved even when an extension follows.
        QTest::newRow("device name") << QStringLiteral("con.txt") << 0;
        QTest::newRow("control character") << QStringLiteral("Gala\x07") << 0;
        // The name has 5 + 60 = 65 characters and its location ends in a folder of 40 letters. The
        // same location is accepted below with the name "Gala", so it's the length of the two
        // together that is refused.
        QTest::newRow("path too long") << QStringLiteral("Gala ") + QString(60, u'n') << 40;
    }

    void aNameWindowsCannotHoldIsRefusedOnThePress() {
        QFETCH(QString, eventName);
        QFETCH(int, locationDepth);
        // locationDepth is the number of letters in one folder name, not a number of nested
        // folders; 0 leaves just "refused/".
        const QString location =
            m_dir.filePath(QStringLiteral("refused/") + QString(locationDepth, u'l'));
        QVERIFY(QDir().mkpath(location));
        m_answer = location;
        CreateEventController create(chooser());
        wait(create.selectSaveLocation());
        create.setEventName(eventName);
        create.setClientName(QStringLiteral("Ada"));
        create.setEventDate(QDate(2026, 3, 5));
        QVERIFY(!create.createEvent());
        QVERIFY(create.isAttempted());
        QVERIFY(!create.errorFor(Field::EventName).isEmpty());
        for (const Field field : {Field::ClientName, Field::EventDate, Field::SaveLocation}) {
            QVERIFY(create.errorFor(field).isEmpty());
        }
        // Only the name changes before the second press, which shows that the other fields were
        // kept and weren't at fault.
        create.setEventName(QStringLiteral("Gala"));
        QVERIFY(create.errorFor(Field::EventName).isEmpty());
        QVERIFY(create.createEvent());
    }

    void datesAreShownAndBounded() {
        CreateEventController create(chooser());
        // With no date chosen yet, the suggested day is moved to the nearest end of the allowed
        // range: June 2019 becomes 1 January 2020, and June 2150 becomes 1 January 2100.
        QCOMPARE(create.pickerStartDate(QDate(2019, 6, 1)), QDate(2020, 1, 1));
        QCOMPARE(create.pickerStartDate(QDate(2150, 6, 1)), QDate(2100, 1, 1));
        // One day before the range: the date is dropped, not moved to the nearest allowed day as
        // the picker's start is.
        create.setEventDate(QDate(2019, 12, 31));
        QVERIFY(!create.eventDate());
        create.setEventDate(QDate(2026, 3, 5));
        // Day first and without leading zeros, so this is 5 March.
        QCOMPARE(create.dateText(), QStringLiteral("5/3/2026"));
        QCOMPARE(create.eventDate()->wallClock().time(), QTime(0, 0));
        // A chosen date wins over the suggested one, though 2030 is in range too.
        QCOMPARE(create.pickerStartDate(QDate(2030, 1, 1)), QDate(2026, 3, 5));
    }

    void aCompletePressHandsOnTrimmedDetailsAndWritesNothing() {
        const QString location = m_dir.filePath(QStringLiteral("events"));
        QDir().mkpath(location);
        m_answer = location;
        CreateEventController create(chooser());
        wait(create.selectSaveLocation());
        QCOMPARE(create.saveLocation(), std::optional<QString>(location));
        // The choice is already remembered when selectSaveLocation has finished, before any press.
        QCOMPARE(wait(EventStorage::loadLastEventLocation()), std::optional<QString>(location));
        create.setEventName(QStringLiteral("  Spring Gala "));
        create.setClientName(QStringLiteral(" Ada "));
        create.setEventDate(QDate(2026, 3, 5));
        create.setCollectPhoneNumber(true);
        const std::optional<NewEventDetails> details = create.createEvent();
        QVERIFY(details);
        QCOMPARE(details->eventName, QStringLiteral("Spring Gala"));
        QCOMPARE(details->clientName, QStringLiteral("Ada"));
        QVERIFY(details->collectPhoneNumber);
        QCOMPARE(details->saveLocation, location);
        // A successful press only returns details; the event's folder isn't made here.
        QVERIFY(QDir(location).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(!create.isAttempted());
    }

    // A name whose folder cannot be made is refused at CREATE EVENT, under the name, before any
    // design work; another name, or another location, goes through.
    void aNameThatCannotMakeItsFolderIsRefusedAtOnce_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        // The blanks around the name are deliberate: the check for an existing folder has to use
        // the trimmed name.
        QTest::newRow("taken") << QStringLiteral(" Spring Gala ")
                               << QStringLiteral("An event folder with this name already exists.");
        // This name isn't blank, so it gets past the "Please enter" check and is refused by a
        // later one with its own message.
        QTest::newRow("only full stops")
            << QStringLiteral(". ..") << QStringLiteral("Event name cannot be empty.");
    }
    void aNameThatCannotMakeItsFolderIsRefusedAtOnce() {
        QFETCH(QString, name);
        QFETCH(QString, error);
        const QString location = m_dir.filePath(QStringLiteral("taken"));
        QDir().mkpath(QDir(location).filePath(QStringLiteral("Spring Gala")));
        m_answer = location;
        CreateEventController create(chooser());
        wait(create.selectSaveLocation());
        create.setEventName(name);
        create.setClientName(QStringLiteral("Ada"));
        create.setEventDate(QDate(2026, 3, 5));
        QVERIFY(!create.createEvent());
        QCOMPARE(create.errorFor(Field::EventName), error);
        QVERIFY(create.errorFor(Field::ClientName).isEmpty());
        create.setEventName(QStringLiteral("Spring Gala 2"));
        QVERIFY(create.errorFor(Field::EventName).isEmpty());
        QVERIFY(create.createEvent());
    }

    void theLastLocationIsOfferedUnlessItVanished() {
        const QString location = m_dir.filePath(QStringLiteral("offered"));
        QDir().mkpath(location);
        // Stored directly, without a controller, as an earlier run would have left it.
        wait(EventStorage::saveLastEventLocation(location));
        CreateEventController create(chooser());
        wait(create.restoreLastSaveLocation());
        QCOMPARE(create.saveLocation(), std::optional<QString>(location));

        // The remembered path stays stored while its folder goes, so restoring has to look at the
        // disk as well.
        QVERIFY(QDir(location).removeRecursively());
        CreateEventController later(chooser());
        wait(later.restoreLastSaveLocation());
        QVERIFY(!later.saveLocation());
        // A cancelled picker keeps what there was.
        wait(later.selectSaveLocation());
        QVERIFY(!later.saveLocation());
    }
};

// A core application gives the tasks their event loop; no widgets are created here.
QTEST_GUILESS_MAIN(TestCreateEventController)
#include "test_create_event_controller.moc"
