/*
 * Checks Utf8::decode from both sides: well-formed bytes must come back as the same text, and
 * malformed bytes must end in an AppError of kind Format whose message names the offending byte.
 * Qt Test pairs each slot with its _data slot and runs it once per row, so a new case needs only a
 * new row.
 */
#include "base/app_error.h"
#include "base/utf8.h"

#include <QTest>

using namespace glimmora;

class TestUtf8 : public QObject {
    Q_OBJECT

private slots:
    void decodesUtf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        // The explicit lengths carry the text past the NUL; without them both sides would stop
        // after "a" and the row would prove nothing.
        QTest::newRow("ASCII with NUL") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\0b", 3);
        QTest::newRow("two, three and four bytes")
            << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80") << QString::fromUtf16(u"é€😀");
        // The first and last code points of each encoded length, plus U+D7FF and U+E000, the
        // neighbours of the surrogate range.
        QTest::newRow("edges U+0080 U+07FF U+0800 U+D7FF U+E000 U+FFFF U+10000 U+10FFFF")
            << QByteArray("\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf"
                          "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf")
            << QString::fromUtf16(u"\u0080\u07ff\u0800\ud7ff\ue000\uffff\U00010000\U0010ffff");
        // The literal is split because a hex escape takes every hex digit after it, so "\xbfA"
        // would be read as one escape.
        QTest::newRow("byte-order mark kept") << QByteArray("\xef\xbb\xbf"
                                                            "A")
                                              << QString::fromUtf16(u"\ufeffA");
    }
    void decodesUtf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Utf8::decode(bytes), text);
    }

    void refusesInvalidUtf8_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("offset");
        QTest::newRow("overlong slash") << QByteArray("ab\xc0\xaf") << 2;
        QTest::newRow("overlong C1") << QByteArray("\xc1\xbf") << 0;
        QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf") << 0;
        QTest::newRow("overlong four bytes") << QByteArray("\xf0\x8f\xbf\xbf") << 0;
        QTest::newRow("lone continuation") << QByteArray("a\x80z") << 1;
        QTest::newRow("continuation after a full sequence") << QByteArray("\xc3\xa9\xa9") << 2;
        // The offset is that of the sequence's first byte, not of the place where bytes run out:
        // "ok" fills 0 and 1, so E2 at 2 is reported.
        QTest::newRow("truncated at the end") << QByteArray("ok\xe2\x82") << 2;
        // The z at byte 3 breaks the sequence, yet the error points at its start, byte 0.
        QTest::newRow("truncated before ASCII") << QByteArray("\xf0\x9f\x98z") << 0;
        QTest::newRow("high surrogate") << QByteArray("\xed\xa0\x80") << 0;
        QTest::newRow("low surrogate") << QByteArray("\xed\xbf\xbf") << 0;
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << 0;
        QTest::newRow("five-byte form") << QByteArray("\xf8\x88\x80\x80\x80") << 0;
        QTest::newRow("six-byte form") << QByteArray("\xfc\x84\x80\x80\x80\x80") << 0;
        QTest::newRow("FF") << QByteArray("\xff") << 0;
    }
    void refusesInvalidUtf8() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, offset);
        try {
            Utf8::decode(bytes);
            QFAIL("decode accepted invalid bytes");
        } catch (const AppError& error) {
            QCOMPARE(error.kind(), ErrorKind::Format);
            QCOMPARE(error.message(), QStringLiteral("Invalid UTF-8 at byte %1").arg(offset));
        }
    }
};

QTEST_GUILESS_MAIN(TestUtf8)
#include "test_utf8.moc"
