/*
 * Checks how guest records, one JSON file beside each photo, become the rows of guest_data.csv.
 * The first slots test the escaping and row format alone; the later ones build an event folder
 * with makeEvent() and addRecord(), run a full rebuild or a sync after commits, and compare the
 * whole CSV text. A recurring rule is that both kinds of sync must write the same file for the
 * same folder. m_folder is shared by the helpers and points to the event made last, so makeEvent()
 * has to run before records are added.
 */
#include "base/app_error.h"
#include "base/app_paths.h"
#include "event/event_files.h"
#include "event/guest_csv_format.h"
#include "event/guest_records.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace glimmora;
using test::readFile;
using test::writeFile;

namespace {

// One guest upload as addRecord() writes it. The defaults form a complete record, so a test names
// only the fields it is about; id alone has no default and decides the file names.
struct Record {
    QString id;
    QString name = "Ann";
    QString message = "Hello";
    // 10:00 UTC, which is 11:00:00 in the rows because the tests run one hour ahead of UTC.
    QString uploadedAt = "2026-03-07T10:00:00.000Z";
    QString phone;
    // When false, only the JSON is written, as if the photo had not arrived. A photo that is
    // already there stays.
    bool withPhoto = true;
    // Empty means the name follows from id: "a" gives photo_a.jpg. Set it to let a record point to
    // another record's photo.
    QString photoFileName;
};

} // namespace

class TestGuestRecords : public QObject {
    Q_OBJECT

    QTemporaryDir m_appData;
    QTemporaryDir m_dir;
    QString m_folder;

    QString photos(const QString& name = {}) const {
        return name.isEmpty() ? joinPath(m_folder, "Photos") : joinPath(m_folder, "Photos", name);
    }

    // Makes a new event and moves m_folder to it. init() has already made one without phone
    // numbers, so a test that calls this again leaves that first folder unused.
    void makeEvent(bool phone) {
        m_folder = EventFiles::createEvent({.collectPhoneNumber = phone,
                                            .eventDate = DateTime::nowLocal(),
                                            .eventName = phone ? "Phone Party" : "Party",
                                            .saveLocation = m_dir.path()})
                       .eventFolderPath();
    }

    // The JSON file is named after the id even when photoFileName points elsewhere, so adding the
    // same id twice overwrites the first record, while two ids can share one photo.
    void addRecord(const Record& r) {
        const QString photo =
            r.photoFileName.isEmpty() ? "photo_" + r.id + ".jpg" : r.photoFileName;
        Json record = Json::object();
        record["eventId"] = "1";
        record["submissionId"] = r.id.toStdString();
        record["photoFileName"] = photo.toStdString();
        record["guestName"] = r.name.toStdString();
        record["guestMessage"] = r.message.toStdString();
        // Without a phone number the key is left out altogether, not written as an empty string.
        if (!r.phone.isEmpty()) {
            record["phoneNumber"] = r.phone.toStdString();
        }
        // A null field is part of each record here, so the expected rows also show that it does
        // not make a record incomplete.
        record["deviceId"] = nullptr;
        record["uploadedAt"] = r.uploadedAt.toStdString();
        writeFile(photos("photo_" + r.id + ".json"), dumpJson(record));
        if (r.withPhoto) {
            writeFile(photos(photo), "\xff\xd8 jpeg bytes");
        }
    }

    QString csv() const {
        return QString::fromUtf8(readFile(joinPath(m_folder, "guest_data.csv")));
    }

private slots:
    // POSIX zone strings count the offset westwards, so "GLM-1" is one hour ahead of UTC. The
    // expected times rely on it: 10:00 UTC becomes 11:00:00, whatever zone the machine uses.
    void initTestCase() { test::setLocalTimeZone("GLM-1"); }

    // Runs before each data row as well as each plain slot, so no record or CSV passes from one
    // case to the next. The new m_dir must be in place before makeEvent(), which saves the event
    // there.
    void init() {
        m_dir = QTemporaryDir();
        qputenv("APPDATA", m_appData.path().toUtf8());
        makeEvent(false);
    }

    // A comma, a quote, a line feed or a carriage return puts the field in quotes, and inner
    // quotes are doubled. Other text stays bare, and an empty field stays empty instead of
    // becoming a pair of quotes.
    void escapesFields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "Hello there"
                               << "Hello there";
        QTest::newRow("comma") << "a,b"
                               << "\"a,b\"";
        QTest::newRow("quote") << "say \"hi\""
                               << "\"say \"\"hi\"\"\"";
        QTest::newRow("line feed") << "one\ntwo"
                                   << "\"one\ntwo\"";
        QTest::newRow("carriage return") << "one\rtwo"
                                         << "\"one\rtwo\"";
        QTest::newRow("empty") << ""
                               << "";
    }
    void escapesFields() {
        QFETCH(QString, field);
        QFETCH(QString, escaped);
        QCOMPARE(GuestCsvFormat::escape(field), escaped);
    }

    // Guest text that starts with =, +, -, @, a tab or a carriage return gets an apostrophe in
    // front, so a spreadsheet shows it as text instead of running it as a formula.
    void guardsGuestTextAgainstFormulas_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("equals") << "=1+1"
                                << "'=1+1";
        QTest::newRow("plus") << "+1 555 0100"
                              << "'+1 555 0100";
        QTest::newRow("minus") << "-2+3"
                               << "'-2+3";
        QTest::newRow("at") << "@SUM(A1:A9)"
                            << "'@SUM(A1:A9)";
        QTest::newRow("tab") << "\t=1"
                             << "'\t=1";
        // The apostrophe comes first and the CSV quoting after it, so it ends up inside the
        // quotes. The tab case above stays bare because a tab alone needs no quoting.
        QTest::newRow("carriage return, then quoted") << "\r=1"
                                                      << "\"'\r=1\"";
        QTest::newRow("command with quotes and comma")
            << "=HYPERLINK(\"http://x.test\",\"win\")"
            << "\"'=HYPERLINK(\"\"http://x.test\"\",\"\"win\"\")\"";
        // Only the first character counts, so signs further in are left alone.
        QTest::newRow("formula sign inside") << "a=b+c"
                                             << "a=b+c";
        // The text already starts with an apostrophe, which is not one of the guarded characters,
        // so no second one is added.
        QTest::newRow("leading quote already") << "'=1"
                                               << "'=1";
        QTest::newRow("emoji") << "✨ Photo"
                               << "✨ Photo";
        QTest::newRow("empty") << ""
                               << "";
    }
    void guardsGuestTextAgainstFormulas() {
        QFETCH(QString, field);
        QFETCH(QString, escaped);
        QCOMPARE(GuestCsvFormat::escapeGuestText(field), escaped);
    }

    void buildsRows() {
        const DateTime time = DateTime::local(QDate(2026, 3, 7), QTime(9, 5, 30));
        // With the phone column on, an empty number still takes its place: the two commas before
        // the date keep the later columns aligned.
        QCOMPARE(GuestCsvFormat::row(true, 3, "p.jpg", "Ann", "Hi, all", "", time),
                 QStringLiteral("3,p.jpg,Ann,\"Hi, all\",,2026-03-07,09:05:30"));
        // With the column off, a number that is passed in is dropped, and the row has six fields
        // instead of seven.
        QCOMPARE(GuestCsvFormat::row(false, 1, "p.jpg", "Ann", "Hi", "0123456789", time),
                 QStringLiteral("1,p.jpg,Ann,Hi,2026-03-07,09:05:30"));
    }

    // Records are added out of order on purpose: rows must follow the upload instant, not the
    // order of writing. b and a share one instant, and a comes first although b was written
    // earlier.
    void syncWritesSortedLocalRows() {
        addRecord({.id = "b", .name = "Bob", .message = "Line one\nsays \"hi\", ok"});
        addRecord({.id = "a", .name = "Ann"});
        // 23:30 UTC is 00:30 local on the next day, so the date column has to change along with
        // the time.
        addRecord({.id = "late", .uploadedAt = "2026-03-07T23:30:00.000Z"});
        // This time has its own offset: 08:00 at +01:00 is 07:00 UTC, and so 08:00 again in the
        // local zone.
        addRecord({.id = "early", .uploadedAt = "2026-03-07T08:00:00.000+01:00"});
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        QCOMPARE(csv(),
                 QStringLiteral(
                     "S.No,photo,name,message,date,time\n"
                     "1,photo_early.jpg,Ann,Hello,2026-03-07,08:00:00\n"
                     "2,photo_a.jpg,Ann,Hello,2026-03-07,11:00:00\n"
                     "3,photo_b.jpg,Bob,\"Line one\nsays \"\"hi\"\", ok\",2026-03-07,11:00:00\n"
                     "4,photo_late.jpg,Ann,Hello,2026-03-08,00:30:00\n"));
    }

    // Every guest text is guarded; the photo file name and the times are left as they are.
    void syncGuardsGuestTextButNotItsOwnColumns() {
        makeEvent(true);
        // The photo name also starts with a minus, which shows that the guard goes by column and
        // not by content. None of the values holds a comma or a double quote, so the row needs no
        // quoting.
        addRecord({.id = "f",
                   .name = "=cmd|' /C calc'!A0",
                   .message = "@SUM(1+1)",
                   .phone = "-123456789",
                   .photoFileName = "-f.jpg"});
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        QCOMPARE(csv(), QStringLiteral("S.No,photo,name,message,phone,date,time\n"
                                       "1,-f.jpg,'=cmd|' /C calc'!A0,'@SUM(1+1),'-123456789,"
                                       "2026-03-07,11:00:00\n"));
    }

    // Only the first record is complete. The others are left out one by one, and the sync still
    // returns true, because no committed record was named that would have to get a row.
    void syncSkipsIncompleteRecords() {
        addRecord({.id = "ok"});
        // A message of blanks counts as missing, like the empty name below.
        addRecord({.id = "nomessage", .message = "  "});
        addRecord({.id = "noname", .name = ""});
        addRecord({.id = "nophoto", .withPhoto = false});
        addRecord({.id = "badtime", .uploadedAt = "yesterday"});
        // Cut off in the middle, so it does not parse. The next file is valid JSON but not an
        // object, and the one after it holds a byte that is not valid UTF-8.
        writeFile(photos("photo_broken.json"), "{\"photoFileName\": ");
        writeFile(photos("photo_array.json"), "[1]");
        writeFile(photos("photo_latin1.json"), "{\"guestName\": \"\xe9\"}");
        // The name ends in .part, so this is not taken for a record although it contains .json.
        writeFile(photos("photo_part.json.part"), "{}");
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        QCOMPARE(csv(), QStringLiteral("S.No,photo,name,message,date,time\n"
                                       "1,photo_ok.jpg,Ann,Hello,2026-03-07,11:00:00\n"));
        // The export list skips the same records as the CSV and gives the time in the local zone,
        // without a Z.
        const auto records = GuestRecords::loadGuestExportRecords(m_folder);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].photoFileName, QStringLiteral("photo_ok.jpg"));
        QCOMPARE(records[0].uploadedAt.toIsoString(), QStringLiteral("2026-03-07T11:00:00.000"));
    }

    // x and y name the same photo. x is older, 09:00 against 10:00 UTC, so it keeps the row and y
    // is dropped. The numbers are given after that, so z becomes 2 and not 3.
    void syncKeepsTheFirstRowPerPhoto() {
        addRecord({.id = "x", .name = "First", .uploadedAt = "2026-03-07T09:00:00.000Z"});
        addRecord({.id = "y", .name = "Second", .photoFileName = "photo_x.jpg"});
        addRecord({.id = "z", .name = "Third", .uploadedAt = "2026-03-07T12:00:00.000Z"});
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        QCOMPARE(csv(), QStringLiteral("S.No,photo,name,message,date,time\n"
                                       "1,photo_x.jpg,First,Hello,2026-03-07,10:00:00\n"
                                       "2,photo_z.jpg,Third,Hello,2026-03-07,13:00:00\n"));
        // The export list does not merge by photo: x, y and z all remain.
        QCOMPARE(GuestRecords::loadGuestExportRecords(m_folder).size(), 3);
    }

    void syncFollowsThePhoneSetting() {
        makeEvent(true);
        addRecord({.id = "p", .phone = "0123456789"});
        // No number at all: the row keeps an empty phone field between its commas.
        addRecord({.id = "q"});
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        QCOMPARE(csv(), QStringLiteral("S.No,photo,name,message,phone,date,time\n"
                                       "1,photo_p.jpg,Ann,Hello,0123456789,2026-03-07,11:00:00\n"
                                       "2,photo_q.jpg,Ann,Hello,,2026-03-07,11:00:00\n"));
        // The event stops asking for phone numbers: the column goes, old numbers stay unused.
        const EventModel event = EventFiles::loadEvent(m_folder);
        // Starts from the stored event and changes one key, so the file still loads as this event.
        // This form of the sync is given no phone setting, so the change in event.json is what
        // removes the column.
        Json document = event.toJson();
        document["collectPhoneNumber"] = false;
        writeFile(joinPath(m_folder, "event.json"), dumpJson(document, 2));
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        QCOMPARE(csv(), QStringLiteral("S.No,photo,name,message,date,time\n"
                                       "1,photo_p.jpg,Ann,Hello,2026-03-07,11:00:00\n"
                                       "2,photo_q.jpg,Ann,Hello,2026-03-07,11:00:00\n"));
    }

    // Whoever holds the event passes its phone setting: the rebuild reads no "event.json", so a
    // damaged one neither stops it nor decides the columns.
    void syncTakesThePhoneSettingFromItsCaller_data() {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("fullSync");
        QTest::addColumn<QString>("expected");
        const QString withPhone = "S.No,photo,name,message,phone,date,time\n"
                                  "1,photo_p.jpg,Ann,Hello,0123456789,2026-03-07,11:00:00\n";
        const QString withoutPhone = "S.No,photo,name,message,date,time\n"
                                     "1,photo_p.jpg,Ann,Hello,2026-03-07,11:00:00\n";
        // init() made the event without phone numbers, so the phone cases pass only if the
        // argument wins over the event's own setting.
        QTest::newRow("phone, full") << true << true << withPhone;
        QTest::newRow("phone, after a commit") << true << false << withPhone;
        QTest::newRow("no phone, full") << false << true << withoutPhone;
        QTest::newRow("no phone, after a commit") << false << false << withoutPhone;
    }
    void syncTakesThePhoneSettingFromItsCaller() {
        QFETCH(bool, phone);
        QFETCH(bool, fullSync);
        QFETCH(QString, expected);
        addRecord({.id = "p", .phone = "0123456789"});
        writeFile(joinPath(m_folder, "event.json"), "{ not an event");
        // The backup goes too, so it cannot stand in for the damaged file. The result is ignored
        // because there may be none to remove.
        QFile::remove(joinPath(m_folder, "event.json.bak"));
        const QStringList committed{photos("photo_p.json")};
        QVERIFY(fullSync ? GuestRecords::syncGuestDataFromMetadata(m_folder, phone, committed)
                         : GuestRecords::syncGuestDataAfterCommits(m_folder, phone, committed));
        QCOMPARE(csv(), expected);
    }

    void syncAfterCommitsWritesWhatAFullRebuildWrites() {
        addRecord({.id = "a", .uploadedAt = "2026-03-07T10:00:00.000Z"});
        addRecord({.id = "b", .name = "Bo, \"B\"", .uploadedAt = "2026-03-07T11:00:00.000Z"});
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        // Committed since: an older clock, a second record for a's photo, one without a photo.
        addRecord({.id = "c", .name = "Cy", .uploadedAt = "2026-03-07T09:30:00.000Z"});
        addRecord({.id = "d",
                   .name = "Dup",
                   .uploadedAt = "2026-03-07T12:00:00.000Z",
                   .photoFileName = "photo_a.jpg"});
        addRecord({.id = "e", .withPhoto = false});
        // Written, but without a row for e, whose photo is missing: not synced for e.
        QVERIFY(!GuestRecords::syncGuestDataAfterCommits(
            m_folder, {photos("photo_c.json"), photos("photo_d.json"), photos("photo_e.json")}));
        // c is 10:30 local and goes in front, which renumbers a and b. d is 13:00 local and loses
        // photo_a.jpg to the older a.
        const QString expected =
            QStringLiteral("S.No,photo,name,message,date,time\n"
                           "1,photo_c.jpg,Cy,Hello,2026-03-07,10:30:00\n"
                           "2,photo_a.jpg,Ann,Hello,2026-03-07,11:00:00\n"
                           "3,photo_b.jpg,\"Bo, \"\"B\"\"\",Hello,2026-03-07,12:00:00\n");
        QCOMPARE(csv(), expected);
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        QCOMPARE(csv(), expected);
    }

    // Each scenario: records listed by a full rebuild, then steps, each either commits records
    // one batch at a time (ids separated by "+"), or changes the folder outside and reads the
    // export list. The CSV must end as a full rebuild writes it.
    void commitsAfterARebuildWriteWhatAFullRebuildWrites_data() {
        QTest::addColumn<QList<Record>>("listed");
        QTest::addColumn<QList<Record>>("committed");
        QTest::addColumn<QStringList>("steps");
        // Fills in the time of day: at("10:00:00") gives "2026-03-07T10:00:00.000Z". All records
        // share one day, so only the clock decides their order.
        const auto at = [](const char* time) {
            return QStringLiteral("2026-03-07T%1.000Z").arg(time);
        };
        const QList<Record> listed{{.id = "a", .uploadedAt = at("10:00:00")},
                                   {.id = "b", .uploadedAt = at("11:00:00")}};
        QTest::newRow("newer commits one at a time")
            << listed
            << QList<Record>{{.id = "c", .uploadedAt = at("12:00:00")},
                             {.id = "d", .name = "Di, \"D\"", .uploadedAt = at("12:00:01")},
                             {.id = "e", .uploadedAt = at("12:00:02")}}
            << QStringList{"c", "d", "e"};
        // d is named first but is one second newer, so c must still get row 3 and d row 4.
        QTest::newRow("a batch in any order")
            << listed
            << QList<Record>{{.id = "d", .uploadedAt = at("12:00:01")},
                             {.id = "c", .uploadedAt = at("12:00:00")}}
            << QStringList{"d+c"};
        // 10:30 falls between a and b, so the new row goes in the middle and b moves from 2 to 3.
        QTest::newRow("a commit older than the last row")
            << listed << QList<Record>{{.id = "c", .uploadedAt = at("10:30:00")}}
            << QStringList{"c"};
        // Same instant as b, so the name has to break the tie: photo_0 sorts before photo_b, and
        // the new row comes before the last one.
        QTest::newRow("the same time as the last row")
            << listed << QList<Record>{{.id = "0", .uploadedAt = at("11:00:00")}}
            << QStringList{"0"};
        // c adds no row, since the older a already holds photo_a.jpg, yet its sync must return
        // true because the photo is listed. d then becomes row 3.
        QTest::newRow("a newer record for a photo with a row")
            << listed
            << QList<Record>{{.id = "c",
                              .uploadedAt = at("12:00:00"),
                              .photoFileName = "photo_a.jpg"},
                             {.id = "d", .uploadedAt = at("13:00:00")}}
            << QStringList{"c", "d"};
        // h waits without a row because photo_z.jpg is missing. Committing z brings that photo,
        // and h, being older at 10:30, takes the row. z gets none of its own, but its photo is
        // listed, so the sync returns true.
        QTest::newRow("a commit brings the photo an older record names")
            << QList<Record>{{.id = "a", .uploadedAt = at("10:00:00")},
                             {.id = "h",
                              .name = "Hand",
                              .uploadedAt = at("10:30:00"),
                              .withPhoto = false,
                              .photoFileName = "photo_z.jpg"}}
            << QList<Record>{{.id = "z", .uploadedAt = at("12:00:00")}} << QStringList{"z"};
        // The sync for c returns false. The one for d returns true, as it answers only for the
        // records passed to it, and c still has no row.
        QTest::newRow("a commit without its photo")
            << listed
            << QList<Record>{{.id = "c", .uploadedAt = at("12:00:00"), .withPhoto = false},
                             {.id = "d", .uploadedAt = at("13:00:00")}}
            << QStringList{"c", "d"};
        // Both versions are written to photo_c.json. The second sync must replace the row of the
        // first with the new name and time, not add another beside it.
        QTest::newRow("the same submission committed again")
            << listed
            << QList<Record>{{.id = "c", .uploadedAt = at("12:00:00")},
                             {.id = "c", .name = "Again", .uploadedAt = at("12:00:01")}}
            << QStringList{"c", "c"};
        // A leading minus marks a removal, not an id. The record of a stays behind without its
        // photo, so the commit of c must also drop a's row.
        QTest::newRow("a photo removed outside, then the export list read")
            << listed << QList<Record>{{.id = "c", .uploadedAt = at("12:00:00")}}
            << QStringList{"-photo_a.jpg", "c"};
    }

    void commitsAfterARebuildWriteWhatAFullRebuildWrites() {
        QFETCH(QList<Record>, listed);
        QFETCH(QList<Record>, committed);
        QFETCH(QStringList, steps);
        for (const Record& record : listed) {
            addRecord(record);
        }
        // Sets the starting point: the steps below work on a folder that has been listed once.
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        for (const QString& step : steps) {
            if (step.startsWith('-')) {
                QVERIFY(QFile::remove(photos(step.mid(1))));
                // The result is not needed. The read itself is the step, placed between the
                // removal and the next commit.
                GuestRecords::loadGuestExportRecords(m_folder);
                continue;
            }
            QStringList files;
            bool photosThere = true;
            // All records of a batch are on disk before the single sync call, and files keeps the
            // order of the step, so "d+c" passes d first.
            for (const QString& id : step.split('+')) {
                // Batches name each record once; a repeated id takes its next version.
                const auto record = std::find_if(committed.begin(), committed.end(),
                                                 [&](const Record& r) { return r.id == id; });
                // An id that no record has would leave the end iterator, so the row fails here
                // before it is dereferenced.
                QVERIFY(record != committed.end());
                addRecord(*record);
                photosThere = photosThere && record->withPhoto;
                // Erased only after its last use, since this invalidates the iterator. It is also
                // what lets a second "c" find the next version; committed is a local copy, so the
                // test table is not changed.
                committed.erase(record);
                files.append(photos("photo_" + id + ".json"));
            }
            // True exactly when every committed record has its row.
            QCOMPARE(GuestRecords::syncGuestDataAfterCommits(m_folder, files), photosThere);
        }
        // Must be read before the full rebuild, which writes the same file.
        const QString afterCommits = csv();
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        QCOMPARE(afterCommits, csv());
    }

    // A rebuild for another upload lists the folder while this upload is between its record's
    // rename and its photo's: its own sync must still give it a row.
    void aRecordListedBeforeItsPhotoGetsItsRow_data() {
        QTest::addColumn<bool>("fullSync");
        QTest::newRow("after commits") << false;
        QTest::newRow("full") << true;
    }
    void aRecordListedBeforeItsPhotoGetsItsRow() {
        QFETCH(bool, fullSync);
        addRecord({.id = "a", .uploadedAt = "2026-03-07T10:00:00.000Z"});
        addRecord({.id = "b", .uploadedAt = "2026-03-07T10:00:01.000Z", .withPhoto = false});
        // No committed files are passed, so the missing photo of b does not turn the result false;
        // b just gets no row yet.
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        QVERIFY(!csv().contains("photo_b.jpg"));
        // The photo arrives while its JSON stays as it was. A sync that trusted the first listing
        // would leave b out.
        writeFile(photos("photo_b.jpg"), "\xff\xd8 jpeg bytes");
        const QStringList committed{photos("photo_b.json")};
        QVERIFY(fullSync ? GuestRecords::syncGuestDataFromMetadata(m_folder, committed)
                         : GuestRecords::syncGuestDataAfterCommits(m_folder, committed));
        QCOMPARE(csv(), QStringLiteral("S.No,photo,name,message,date,time\n"
                                       "1,photo_a.jpg,Ann,Hello,2026-03-07,11:00:00\n"
                                       "2,photo_b.jpg,Ann,Hello,2026-03-07,11:00:01\n"));
    }

    // No sync has run on this folder, and only the new record is named. The older one must be
    // listed all the same, or the CSV would lose it.
    void syncAfterCommitsWithoutAnEarlierListingListsTheFolder() {
        addRecord({.id = "old", .uploadedAt = "2026-03-07T08:00:00.000Z"});
        addRecord({.id = "new"});
        QVERIFY(GuestRecords::syncGuestDataAfterCommits(m_folder, {photos("photo_new.json")}));
        QCOMPARE(csv(), QStringLiteral("S.No,photo,name,message,date,time\n"
                                       "1,photo_old.jpg,Ann,Hello,2026-03-07,09:00:00\n"
                                       "2,photo_new.jpg,Ann,Hello,2026-03-07,11:00:00\n"));
    }

    // The sync after commits has to look at the header on disk, even though this process wrote a
    // valid one a moment ago.
    void syncAfterCommitsReadsAHeaderChangedOutside() {
        addRecord({.id = "a"});
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        // A spreadsheet saved its own layout over the CSV this process wrote.
        writeFile(joinPath(m_folder, "guest_data.csv"), "Name,Photo\n");
        addRecord({.id = "b"});
        try {
            GuestRecords::syncGuestDataAfterCommits(m_folder, {photos("photo_b.json")});
            QFAIL("a foreign header was overwritten");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("Exception: Unsupported guest_data.csv header: "
                                              "Name,Photo"));
        }
        // The check comes before the write, so the refused file keeps its content.
        QCOMPARE(csv(), QStringLiteral("Name,Photo\n"));
    }

    // The JSON of a stays in the folder; the missing photo alone removes the row, and b moves up
    // to number 1.
    void fullSyncDropsPhotosRemovedOutside() {
        addRecord({.id = "a"});
        addRecord({.id = "b"});
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        QVERIFY(QFile::remove(photos("photo_a.jpg")));
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        QCOMPARE(csv(), QStringLiteral("S.No,photo,name,message,date,time\n"
                                       "1,photo_b.jpg,Ann,Hello,2026-03-07,11:00:00\n"));
    }

    // An empty error means the header is accepted and the file rewritten in the current layout.
    // The first line that is not blank is taken as the header.
    void syncChecksTheExistingHeader_data() {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QString>("error");
        // Blank lines and carriage returns are skipped, and the layout without S.No is accepted.
        // "old row" is not carried over, as the rows come from the records alone.
        QTest::newRow("old layout after blank lines")
            << QByteArray("\n  \r\nphoto,name,message,date,time\r\nold row\n") << QString();
        // Accepted although this event has no phone column, so a change of the setting does not
        // block the next rebuild.
        QTest::newRow("phone layout")
            << QByteArray("S.No,photo,name,message,phone,date,time\n") << QString();
        QTest::newRow("empty file") << QByteArray() << QString();
        // Spaces around the header are trimmed for the message, but the file itself keeps them.
        QTest::newRow("foreign header")
            << QByteArray("\n Name,Photo \nx\n")
            << "Exception: Unsupported guest_data.csv header: Name,Photo";
    }
    void syncChecksTheExistingHeader() {
        QFETCH(QByteArray, existing);
        QFETCH(QString, error);
        addRecord({.id = "a"});
        writeFile(joinPath(m_folder, "guest_data.csv"), existing);
        // Stays empty when nothing is raised, so one comparison covers both the accepted and the
        // refused headers.
        QString raised;
        try {
            QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        } catch (const AppError& e) {
            raised = e.text();
        }
        QCOMPARE(raised, error);
        if (error.isEmpty()) {
            QCOMPARE(csv(), QStringLiteral("S.No,photo,name,message,date,time\n"
                                           "1,photo_a.jpg,Ann,Hello,2026-03-07,11:00:00\n"));
        } else {
            // Compared as bytes: a refused file must not change at all.
            QCOMPARE(readFile(joinPath(m_folder, "guest_data.csv")), existing);
        }
    }

    // The two bytes are not valid UTF-8, so the header cannot be read as text. That gives false,
    // whereas a readable but foreign header raises an AppError.
    void syncReportsAnUnreadableCsvAsFalse() {
        addRecord({.id = "a"});
        writeFile(joinPath(m_folder, "guest_data.csv"), "S.No,photo\xff\xfe\n");
        QVERIFY(!GuestRecords::syncGuestDataFromMetadata(m_folder));
    }

    void syncWithoutRecordsWritesTheHeader() {
        // The rebuild must cope without the Photos folder: it makes the folder again and writes a
        // CSV with the header only.
        QDir(photos()).removeRecursively();
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(m_folder));
        QCOMPARE(csv(), QStringLiteral("S.No,photo,name,message,date,time\n"));
        QVERIFY(QFileInfo(photos()).isDir());
    }

    // A missing event folder raises an error instead of returning false, so a caller can tell it
    // from a sync that did not list everything.
    void syncRaisesForAMissingFolder() {
        try {
            GuestRecords::syncGuestDataFromMetadata(joinPath(m_dir.path(), "nope"));
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.text(), QStringLiteral("Exception: Event folder does not exist."));
        }
    }

    void countsPhotos() {
        // Counting is more lenient than syncing: a missing folder gives 0 and no error.
        QCOMPARE(GuestRecords::countEventPhotos(joinPath(m_dir.path(), "nope")), 0);
        // The first four names count, with the extension matched in either case. The .part, .json
        // and .txt files do not.
        for (const char* name : {"IMG.JPEG", "x.webp", "a.png", "photo_1.jpg", "photo_1.jpg.part",
                                 "photo_1.json", "notes.txt"}) {
            writeFile(photos(name), "x");
        }
        // A folder with a photo's extension must not be counted, so the total stays at 4.
        QDir().mkpath(photos("folder.jpg"));
        QCOMPARE(GuestRecords::countEventPhotos(m_folder), 4);
    }
};

QTEST_GUILESS_MAIN(TestGuestRecords)
#include "test_guest_records.moc"
