/*
 * Pins which texts DateTime::parseIso takes, how the values are written back, and how UTC and
 * local values convert and compare. The local zone is fixed before the first test, so the expected
 * texts do not depend on the machine.
 */
#include "base/date_time.h"
#include "support/test_support.h"

#include <QTest>

using namespace glimmora;

class TestDateTime : public QObject {
    Q_OBJECT

private slots:
    // In a POSIX zone text the sign counts westward, so "GLM-1" is one hour ahead of UTC, with no
    // summer time.
    void initTestCase() { test::setLocalTimeZone("GLM-1"); }

    void parsesAcceptedForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        // Local values write back without a zone, UTC values with Z.
        QTest::newRow("date only") << "2026-03-05"
                                   << "2026-03-05T00:00:00.000";
        QTest::newRow("compact date") << "20260305"
                                      << "2026-03-05T00:00:00.000";
        QTest::newRow("hours only") << "2026-03-05T09"
                                    << "2026-03-05T09:00:00.000";
        QTest::newRow("hours minutes") << "2026-03-05T09:07"
                                       << "2026-03-05T09:07:00.000";
        QTest::newRow("blank separator") << "2026-03-05 09:07:08"
                                         << "2026-03-05T09:07:08.000";
        QTest::newRow("compact time") << "2026-03-05T090708"
                                      << "2026-03-05T09:07:08.000";
        // A comma works like a point, and ",5" is half a second, written as .500.
        QTest::newRow("comma fraction") << "2026-03-05T09:07:08,5"
                                        << "2026-03-05T09:07:08.500";
        // Three decimals are written when the value is a whole number of milliseconds, and six
        // otherwise.
        QTest::newRow("microseconds") << "2026-03-05T09:07:08.123456"
                                      << "2026-03-05T09:07:08.123456";
        // The seventh digit is cut and not rounded: .1234569 gives .123456, where rounding would
        // give .123457.
        QTest::newRow("below microseconds cut") << "2026-03-05T09:07:08.1234569"
                                                << "2026-03-05T09:07:08.123456";
        QTest::newRow("utc") << "2026-12-14T09:51:58.123Z"
                             << "2026-12-14T09:51:58.123Z";
        QTest::newRow("utc micro") << "2026-12-14T09:51:58.123004Z"
                                   << "2026-12-14T09:51:58.123004Z";
        // The offset is not kept; the value becomes UTC. 10:51:58 at +01:00 is one hour less,
        // 09:51:58Z.
        QTest::newRow("offset") << "2026-12-14T10:51:58+01:00"
                                << "2026-12-14T09:51:58.000Z";
        // A negative offset is added back: 04:21:58 plus 5 hours 30 minutes is 09:51:58.
        QTest::newRow("offset no colon") << "2026-12-14T04:21:58-0530"
                                         << "2026-12-14T09:51:58.000Z";
        QTest::newRow("offset hours") << "2026-12-14T11:51:58+02"
                                      << "2026-12-14T09:51:58.000Z";
    }
    void parsesAcceptedForms() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        const auto value = DateTime::parseIso(text);
        QVERIFY(value.has_value());
        QCOMPARE(value->toIsoString(), written);
        // What is written must parse back to an equal value. As equality also tells UTC from
        // local, this checks that the kind survives along with the instant.
        const auto again = DateTime::parseIso(written);
        QVERIFY(again.has_value());
        QCOMPARE(*again, *value);
    }

    void refusesOtherTexts_data() {
        QTest::addColumn<QString>("text");
        // The rows cover dates that are cut short or lack leading zeros, separators with nothing
        // after them, broken zones and blanks at either end. Values out of range are refused too,
        // not carried over: 2026-02-30 must not become a day in March, nor 24:00:00 the next
        // midnight.
        for (const char* text : {"",
                                 "2026",
                                 "2026-03",
                                 "26-03-05",
                                 "2026-3-5",
                                 "2026-03-05T",
                                 "2026-03-05T9",
                                 "2026-03-05T09:",
                                 "2026-03-05T09:07:",
                                 "2026-03-05T09:07:08.",
                                 "2026-03-05x09",
                                 "2026-02-30",
                                 "2026-13-01",
                                 "2026-03-05T24:00:00",
                                 "2026-03-05T09:60",
                                 "2026-03-05T09:07:08ZZ",
                                 "2026-03-05T09:07:08+1",
                                 "2026-03-05T09:07:08+01:",
                                 " 2026-03-05",
                                 "2026-03-05 ",
                                 "yesterday",
                                 "2026-03-0509"}) {
            // The empty text cannot name its own row, so it gets a tag; its first character is the
            // terminating zero.
            QTest::newRow(text[0] ? text : "empty") << QString::fromLatin1(text);
        }
    }
    void refusesOtherTexts() {
        QFETCH(QString, text);
        QVERIFY(!DateTime::parseIso(text).has_value());
    }

    void convertsUtcToLocal() {
        // Half an hour before midnight, so the one-hour shift must also move the date, from the
        // 7th to the 8th.
        const auto utc = DateTime::parseIso(u"2026-03-07T23:30:00.000Z");
        QVERIFY(utc.has_value());
        QVERIFY(utc->isUtc());
        const DateTime local = utc->toLocal();
        QVERIFY(!local.isUtc());
        QCOMPARE(local.toIsoString(), QStringLiteral("2026-03-08T00:30:00.000"));
        // Conversion changes how the instant is shown, not the instant itself.
        QCOMPARE(local.microsecondsSinceEpoch(), utc->microsecondsSinceEpoch());
    }

    void utcAndLocalDifferAsValues() {
        const DateTime utc = DateTime::utc(QDate(2026, 1, 1), QTime(12, 0));
        // Equality and ordering differ on purpose in this type: 12:00 UTC and 13:00 local are the
        // same instant, so <=> gives 0, yet == is false. Code must not take one for the other.
        QVERIFY(utc != utc.toLocal());
        QVERIFY((utc <=> utc.toLocal()) == 0);
    }
};

QTEST_GUILESS_MAIN(TestDateTime)
#include "test_date_time.moc"
