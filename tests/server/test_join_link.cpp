/*
 * Checks the exact spelling of a join link and that its values survive a round trip. Each data row
 * gives a host, port, event id, generation and token together with the link expected for them. The
 * test builds the link, compares it as text, then parses it with Qt's URL classes and compares the
 * parts with the inputs.
 */
#include "server/join_link.h"

#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace glimmora;

class TestJoinLink : public QObject {
    Q_OBJECT

private slots:
    void buildsTheLink_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<qint64>("generation");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("link");
        QTest::newRow("example")
            << "192.168.1.20" << 8080 << "E" << qint64(3) << "T"
            << "http://192.168.1.20:8080/join?eventId=E&generation=3&token=T&v=1";
        QTest::newRow("produced values unchanged")
            << "10.0.0.5" << 8080 << "1718000000000" << qint64(12)
            << "Ab3_-xYz09AbcdEFGhij-_klMNopQRst"
            << "http://10.0.0.5:8080/join?eventId=1718000000000&generation=12"
               "&token=Ab3_-xYz09AbcdEFGhij-_klMNopQRst&v=1";
        // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold. A
        // generation that passed through floating point would come out ending in 992 and fail
        // here.
        QTest::newRow("other port, large generation")
            << "172.16.0.4" << 8081 << "7" << qint64(9007199254740993) << "t"
            << "http://172.16.0.4:8081/join?eventId=7&generation=9007199254740993&token=t&v=1";
        // Left raw, the & would end eventId after "a" and the # would cut off the rest of the
        // query as a fragment. The + becomes %2B because form decoders read a bare plus as a
        // space.
        QTest::newRow("query delimiters encoded")
            << "192.168.1.20" << 8080 << "a&b=c#d" << qint64(1) << "x+y z/%?"
            << "http://192.168.1.20:8080/join?eventId=a%26b%3Dc%23d&generation=1"
               "&token=x%2By%20z%2F%25%3F&v=1";
        QTest::newRow("non-ASCII as UTF-8")
            << "192.168.1.20" << 8080 << QString::fromUtf8("café") << qint64(2) << "T"
            << "http://192.168.1.20:8080/join?eventId=caf%C3%A9&generation=2&token=T&v=1";
    }
    void buildsTheLink() {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, eventId);
        QFETCH(qint64, generation);
        QFETCH(QString, token);
        QFETCH(QString, link);
        const QString built = JoinLink::joinUrl(host, port, eventId, generation, token);
        QCOMPARE(built, link);

        // A device reading the link gets the values back, in this order.
        const QUrl url(built, QUrl::StrictMode);
        QVERIFY2(url.isValid(), qPrintable(url.errorString()));
        QCOMPARE(url.host(), host);
        QCOMPARE(url.port(), port);
        QCOMPARE(url.path(), QStringLiteral("/join"));
        // The query is split into pairs before the values are decoded, so a%26b%3Dc%23d comes back
        // as the single value a&b=c#d.
        const QList<std::pair<QString, QString>> items =
            QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        const QList<std::pair<QString, QString>> expected{
            {"eventId", eventId},
            {"generation", QString::number(generation)},
            {"token", token},
            {"v", "1"}};
        QCOMPARE(items, expected);
    }
};

QTEST_GUILESS_MAIN(TestJoinLink)
#include "test_join_link.moc"
