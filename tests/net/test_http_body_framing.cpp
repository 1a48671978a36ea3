#include "net/http_body_framing.h"

#include <QTest>

using namespace glimmora;

namespace {

struct Outcome {
    QByteArray body;
    // Bytes after the body's end, which belong to the next request.
    QByteArray left;
    bool done = false;
    bool malformed = false;
    qint64 received = 0;
};

// Feeds `wire` in slices of `slice` bytes, as reads from a socket would bring it.
Outcome feed(HttpBodyFraming framing, const QByteArray& wire, qsizetype slice) {
    Outcome outcome;
    qsizetype pos = 0;
    while (pos < wire.size() && !framing.done() && !framing.malformed()) {
        const QByteArrayView bytes =
            QByteArrayView(wire).sliced(pos, std::min(slice, wire.size() - pos));
        qsizetype used = 0;
        while (used < bytes.size() && !framing.done() && !framing.malformed()) {
            const HttpBodyFraming::Piece piece = framing.next(bytes.sliced(used));
            if (piece.consumed == 0) {
                break;
            }
            used += piece.consumed;
            outcome.body += piece.data.toByteArray();
        }
        pos += used;
    }
    outcome.left = wire.mid(pos);
    outcome.done = framing.done();
    outcome.malformed = framing.malformed();
    outcome.received = framing.received();
    return outcome;
}

} // namespace

class TestHttpBodyFraming : public QObject {
    Q_OBJECT

private slots:
    void bodiesAreReadFromTheirFraming_data() {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("malformed");

        QTest::newRow("sized, whole") << false << qint64(5) << QByteArray("hello")
                                      << QByteArray("hello") << QByteArray() << true << false;
        QTest::newRow("sized, next request behind it")
            << false << qint64(2) << QByteArray("hiGET /") << QByteArray("hi")
            << QByteArray("GET /") << true << false;
        QTest::newRow("sized, short") << false << qint64(10) << QByteArray("abc")
                                      << QByteArray("abc") << QByteArray() << false << false;
        QTest::newRow("sized, empty") << false << qint64(0) << QByteArray("GET /") << QByteArray()
                                      << QByteArray("GET /") << true << false;
        QTest::newRow("chunked") << true << qint64(0)
                                 << QByteArray("5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n")
                                 << QByteArray("hello world") << QByteArray() << true << false;
        QTest::newRow("chunked, bare line ends, extension, trailers")
            << true << qint64(0) << QByteArray("3;x=y\nabc\n0\nX-Sum: 1\n\nnext")
            << QByteArray("abc") << QByteArray("next") << true << false;
        QTest::newRow("chunked, upper-case size")
            << true << qint64(0) << QByteArray("A\r\n0123456789\r\n0\r\n\r\n")
            << QByteArray("0123456789") << QByteArray() << true << false;
        QTest::newRow("chunked, not yet ended")
            << true << qint64(0) << QByteArray("3\r\nabc\r\n0\r\n") << QByteArray("abc")
            << QByteArray() << false << false;
        QTest::newRow("chunked, size not hex") << true << qint64(0) << QByteArray("zz\r\n")
                                               << QByteArray() << QByteArray() << false << true;
        QTest::newRow("chunked, negative size") << true << qint64(0) << QByteArray("-1\r\n")
                                                << QByteArray() << QByteArray() << false << true;
        QTest::newRow("chunked, size too long")
            << true << qint64(0) << QByteArray("1000000000000000\r\n") << QByteArray()
            << QByteArray() << false << true;
        QTest::newRow("chunked, data longer than its size")
            << true << qint64(0) << QByteArray("2\r\nabc\r\n") << QByteArray("ab") << QByteArray()
            << false << true;
        QTest::newRow("chunked, endless size line")
            << true << qint64(0) << QByteArray(HttpBodyFraming::maxLineBytes + 10, '1')
            << QByteArray() << QByteArray() << false << true;
        QByteArray trailers = "1\r\na\r\n0\r\n";
        for (int i = 0; i < 40; ++i) {
            trailers += "X-T: " + QByteArray(500, 't') + "\r\n";
        }
        QTest::newRow("chunked, endless trailers")
            << true << qint64(0) << trailers << QByteArray("a") << QByteArray() << false << true;
    }
    void bodiesAreReadFromTheirFraming() {
        QFETCH(bool, chunked);
        QFETCH(qint64, length);
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, left);
        QFETCH(bool, done);
        QFETCH(bool, malformed);
        // However the bytes are cut into reads, the outcome is the same.
        for (const qsizetype slice : {qsizetype(1), qsizetype(3), wire.size() + 1}) {
            const Outcome outcome = feed(
                chunked ? HttpBodyFraming::chunked() : HttpBodyFraming::sized(length), wire, slice);
            QCOMPARE(outcome.body, body);
            QCOMPARE(outcome.received, body.size());
            QCOMPARE(outcome.done, done);
            QCOMPARE(outcome.malformed, malformed);
            if (!malformed) {
                QCOMPARE(outcome.left, left);
            }
        }
    }

    // A sized body's bytes can be counted unseen; the count is the same as if they were read.
    void sizedBodiesCanBeCountedUnseen() {
        HttpBodyFraming framing = HttpBodyFraming::sized(10);
        QCOMPARE(framing.plainBytesAhead(), 10);
        framing.skip(4);
        QCOMPARE(framing.received(), 4);
        QCOMPARE(framing.plainBytesAhead(), 6);
        QVERIFY(!framing.done());
        const HttpBodyFraming::Piece piece = framing.next("abcdefXY");
        QCOMPARE(piece.consumed, 6);
        QCOMPARE(piece.data.toByteArray(), QByteArray("abcdef"));
        QVERIFY(framing.done());
        QCOMPARE(framing.received(), 10);
        QCOMPARE(HttpBodyFraming::chunked().plainBytesAhead(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHttpBodyFraming)
#include "test_http_body_framing.moc"
