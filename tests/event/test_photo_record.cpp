/*
 * Pins down the JSON text of a photo record and how tolerant its reader is. The first test
 * compares toJson byte for byte and sends the same text back through fromJson, so each row guards
 * both directions. The later ones feed fromJson damaged or partial text, where the question is
 * whether a record comes back at all and, if so, what hasGuestTexts and isComplete say of it. The
 * last two go through readFile, which answers an oversized file with an empty optional but a
 * missing one with an AppError.
 */
#include "base/app_error.h"
#include "base/app_paths.h"
#include "event/photo_record.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

namespace {

// The values are picked to strain the writer: quotes that need escaping, a character outside
// ASCII, and a time of 250 ms plus 17 µs, which has to come out as ".250017".
PhotoRecord sample() {
    return {.eventId = "evt-1",
            .submissionId = "sub-1",
            .photoFileName = "photo_sub-1.jpg",
            .guestName = "Ann",
            .guestMessage = "Congratulations, \"both\"! ✨",
            .phoneNumber = "0123456789",
            .deviceId = "dev-1",
            .uploadedAt = DateTime::utc(QDate(2026, 3, 7), QTime(10, 5, 30, 250), 17)};
}

} // namespace

class TestPhotoRecord : public QObject {
    Q_OBJECT

private slots:
    void writesTheRecordFile_data() {
        QTest::addColumn<PhotoRecord>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("every field")
            << sample()
            << QByteArray(R"({"eventId":"evt-1","submissionId":"sub-1",)"
                          R"("photoFileName":"photo_sub-1.jpg","guestName":"Ann",)"
                          "\"guestMessage\":\"Congratulations, \\\"both\\\"! ✨\","
                          R"("phoneNumber":"0123456789","deviceId":"dev-1",)"
                          R"("uploadedAt":"2026-03-07T10:05:30.250017Z"})");
        PhotoRecord bare = sample();
        bare.phoneNumber.clear();
        bare.deviceId.reset();
        // With no microseconds the fraction is written with three digits, ".000Z", where the first
        // row has six.
        bare.uploadedAt = DateTime::utc(QDate(2026, 3, 7), QTime(10, 5, 30));
        // No phone number is written at all; a device that sent none is null.
        QTest::newRow("no phone, no device")
            << bare
            << QByteArray(R"({"eventId":"evt-1","submissionId":"sub-1",)"
                          R"("photoFileName":"photo_sub-1.jpg","guestName":"Ann",)"
                          "\"guestMessage\":\"Congratulations, \\\"both\\\"! ✨\","
                          R"("deviceId":null,"uploadedAt":"2026-03-07T10:05:30.000Z"})");
        // An empty device id is not the same as none: it is written as "" and the row above as
        // null. Reading must keep the two apart, or the round trip in the test body fails.
        PhotoRecord emptyDevice = bare;
        emptyDevice.deviceId = QString();
        QTest::newRow("empty device id")
            << emptyDevice
            << QByteArray(R"({"eventId":"evt-1","submissionId":"sub-1",)"
                          R"("photoFileName":"photo_sub-1.jpg","guestName":"Ann",)"
                          "\"guestMessage\":\"Congratulations, \\\"both\\\"! ✨\","
                          R"("deviceId":"","uploadedAt":"2026-03-07T10:05:30.000Z"})");
    }
    void writesTheRecordFile() {
        QFETCH(PhotoRecord, record);
        QFETCH(QByteArray, json);
        QCOMPARE(record.toJson(), json);
        // Equality covers the optional as well, so text that fromJson refuses fails here too.
        QCOMPARE(PhotoRecord::fromJson(json), std::optional(record));
    }

    void readsWhatItCanOfADamagedRecord_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("guestName");
        QTest::addColumn<bool>("hasGuestTexts");
        QTest::addColumn<bool>("complete");
        // The texts and the time carry blanks, a tab and an escaped line break around them. The
        // name must come back as "Ann", and the padded time must still parse for the record to
        // count as complete.
        QTest::newRow("complete, padded texts")
            << QByteArray(R"({"photoFileName":" p.jpg ","guestName":"  Ann \n",)"
                          R"("guestMessage":"\tHi ","uploadedAt":" 2026-03-07T10:00:00Z "})")
            << true << "Ann" << true << true;
        // The guest's texts alone make a readable record, but without a photo name and an upload
        // time it is not complete.
        QTest::newRow("only the guest's texts")
            << QByteArray(R"({"guestName":"Ann","guestMessage":"Hi"})") << true << "Ann" << true
            << false;
        // A message of blanks counts as no message, which makes the record incomplete although its
        // photo name and time are good.
        QTest::newRow("a blank message")
            << QByteArray(R"({"photoFileName":"p.jpg","guestName":"Ann","guestMessage":"  ",)"
                          R"("uploadedAt":"2026-03-07T10:00:00Z"})")
            << true << "Ann" << false << false;
        QTest::newRow("no photo name") << QByteArray(R"({"guestName":"Ann","guestMessage":"Hi",)"
                                                     R"("uploadedAt":"2026-03-07T10:00:00Z"})")
                                       << true << "Ann" << true << false;
        // A time that cannot be parsed does not spoil the rest: the record is still read and only
        // isComplete turns false.
        QTest::newRow("a time that is none")
            << QByteArray(R"({"photoFileName":"p.jpg","guestName":"Ann","guestMessage":"Hi",)"
                          R"("uploadedAt":"yesterday"})")
            << true << "Ann" << true << false;
        // A number is taken as its text, so 42 becomes "42" and the record stays complete.
        QTest::newRow("a number for a name")
            << QByteArray(R"({"photoFileName":"p.jpg","guestName":42,"guestMessage":"Hi",)"
                          R"("uploadedAt":"2026-03-07T10:00:00Z"})")
            << true << "42" << true << true;
        QTest::newRow("null texts") << QByteArray(R"({"guestName":null,"guestMessage":null})")
                                    << true << "" << false << false;
        // From here on no record comes back; the remaining columns are fillers, as the test body
        // looks at them only when there is one.
        QTest::newRow("cut short")
            << QByteArray("{\"guestName\":\"Ann\",\"guestMess") << false << "" << false << false;
        QTest::newRow("an array") << QByteArray(R"(["Ann","Hi"])") << false << "" << false << false;
        // The byte e9 opens a longer UTF-8 sequence, but a quote follows it, so the text is not
        // valid UTF-8.
        QTest::newRow("not UTF-8")
            << QByteArray("{\"guestName\": \"\xe9\"}") << false << "" << false << false;
        QTest::newRow("empty") << QByteArray() << false << "" << false << false;
    }
    void readsWhatItCanOfADamagedRecord() {
        QFETCH(QByteArray, json);
        QFETCH(bool, read);
        QFETCH(QString, guestName);
        QFETCH(bool, hasGuestTexts);
        QFETCH(bool, complete);
        const std::optional<PhotoRecord> record = PhotoRecord::fromJson(json);
        QCOMPARE(record.has_value(), read);
        if (record) {
            QCOMPARE(record->guestName, guestName);
            QCOMPARE(record->hasGuestTexts(), hasGuestTexts);
            QCOMPARE(record->isComplete(), complete);
        }
    }

    void keepsTheUploadTimeAsWritten() {
        // An offset is converted: 10:00 at +02:00 becomes 08:00 UTC, and the value is marked as
        // UTC.
        const auto utc = PhotoRecord::fromJson(R"({"uploadedAt":"2026-03-07T10:00:00+02:00"})");
        QVERIFY(utc && utc->uploadedAt);
        QVERIFY(utc->uploadedAt->isUtc());
        QCOMPARE(*utc->uploadedAt, DateTime::utc(QDate(2026, 3, 7), QTime(8, 0)));
        // A time without an offset is taken as local time, with its clock reading unchanged.
        const auto local = PhotoRecord::fromJson(R"({"uploadedAt":"2026-03-07T10:00:00"})");
        QVERIFY(local && local->uploadedAt);
        QCOMPARE(*local->uploadedAt, DateTime::local(QDate(2026, 3, 7), QTime(10, 0)));
        // Writing and reading again must keep it local; an added "Z" would move the moment
        // wherever local time is not UTC.
        QCOMPARE(PhotoRecord::fromJson(local->toJson())->uploadedAt, local->uploadedAt);
    }

    // No upload writes a record larger than its body; a larger file is left unread.
    void readsARecordFileUpToTheSizeLimit_data() {
        QTest::addColumn<qint64>("padding");
        QTest::addColumn<bool>("read");
        // The text is 39 bytes long, so padding of maxFileBytes - 39 fills the file exactly to the
        // limit, and one more byte passes it.
        const QByteArray json = R"({"guestName":"Ann","guestMessage":"Hi"})";
        QTest::newRow("small") << qint64(0) << true;
        QTest::newRow("at the limit") << PhotoRecord::maxFileBytes - json.size() << true;
        QTest::newRow("one byte over") << PhotoRecord::maxFileBytes - json.size() + 1 << false;
    }
    void readsARecordFileUpToTheSizeLimit() {
        QFETCH(qint64, padding);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString path = joinPath(dir.path(), "photo_a.json");
        // This text must stay the same as the one the padding was computed from, or the rows no
        // longer sit on the limit. Trailing blanks are valid JSON, so size alone decides the
        // result.
        test::writeFile(path,
                        R"({"guestName":"Ann","guestMessage":"Hi"})" + QByteArray(padding, ' '));
        const std::optional<PhotoRecord> record = PhotoRecord::readFile(path);
        QCOMPARE(record.has_value(), read);
        if (record) {
            QCOMPARE(record->guestMessage, QStringLiteral("Hi"));
        }
    }

    void aRecordFileThatCannotBeReadRaises() {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 PhotoRecord::readFile(joinPath(dir.path(), "gone.json")));
    }
};

QTEST_GUILESS_MAIN(TestPhotoRecord)
#include "test_photo_record.moc"
