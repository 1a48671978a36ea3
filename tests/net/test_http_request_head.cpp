/*
 * Checks HttpRequestHead::parse from both sides: heads it must turn into fields, and heads it must
 * answer with an empty result. Two hand-written heads cover acceptance. The refusals are a table,
 * and Qt Test runs the matching test once per row, pairing the two functions by the _data suffix.
 */
#include "net/http_request_head.h"

#include <QTest>

using namespace glimmora;

class TestHttpRequestHead : public QObject {
    Q_OBJECT

private slots:
    void readsWhatTheGuardNeeds() {
        // Repeated lengths are accepted here because both read as 42 once case and padding are
        // ignored; the "two lengths" row disagrees, 1 against 2, and is refused.
        const auto head = HttpRequestHead::parse("POST /upload?token=a%20b HTTP/1.1\r\n"
                                                 "Host: 127.0.0.1\r\n"
                                                 "content-LENGTH:  42 \r\n"
                                                 "Content-Length: 42");
        // QVERIFY returns on failure, so the dereferences below are not reached with an empty
        // result.
        QVERIFY(head);
        QCOMPARE(head->method, QByteArray("POST"));
        QCOMPARE(head->target, QByteArray("/upload?token=a%20b"));
        QCOMPARE(head->contentLength, std::optional<qint64>(42));
        QVERIFY(!head->chunked);
        QVERIFY(!head->upgrade);

        // Covers bare \n line ends, HTTP/1.0 and mixed-case values. An absent length must stay an
        // empty optional, distinct from a length of 0.
        const auto upgrade = HttpRequestHead::parse("GET /device HTTP/1.0\nUpgrade: WebSocket\n"
                                                    "Transfer-Encoding: Chunked");
        QVERIFY(upgrade);
        QVERIFY(upgrade->upgrade);
        QVERIFY(upgrade->chunked);
        QVERIFY(!upgrade->contentLength);
    }

    void refusesWhatAServerMustRefuse_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("two parts") << QByteArray("GET /health");
        QTest::newRow("absolute target") << QByteArray("GET http://host/health HTTP/1.1");
        QTest::newRow("other protocol") << QByteArray("GET /health HTTP/2.0");
        QTest::newRow("method not a token") << QByteArray("G(T /health HTTP/1.1");
        QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost 1");
        QTest::newRow("blank header name") << QByteArray("GET / HTTP/1.1\r\n: 1");
        QTest::newRow("length not a number") << QByteArray("GET / HTTP/1.1\r\nContent-Length: x");
        QTest::newRow("negative length") << QByteArray("GET / HTTP/1.1\r\nContent-Length: -1");
        QTest::newRow("two lengths")
            << QByteArray("GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2");
        QTest::newRow("other transfer coding")
            << QByteArray("GET / HTTP/1.1\r\nTransfer-Encoding: gzip");
        // Either header is acceptable alone, but together they give two answers to where the body
        // ends.
        QTest::newRow("chunked with a length")
            << QByteArray("GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 1");
    }
    void refusesWhatAServerMustRefuse() {
        QFETCH(QByteArray, head);
        QVERIFY(!HttpRequestHead::parse(head));
    }
};

QTEST_GUILESS_MAIN(TestHttpRequestHead)
#include "test_http_request_head.moc"
