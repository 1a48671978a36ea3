/*
 * Checks that RequestLog::printablePath turns a request path into a single bounded line, with
 * control characters written as escapes.
 */
#include "net/request_log.h"

#include <QTest>

using namespace glimmora;

class TestRequestLog : public QObject {
    Q_OBJECT

private slots:
    void printablePath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("printed");
        QTest::newRow("plain") << "/upload"
                               << "/upload";
        QTest::newRow("spaces and non-ASCII kept") << "/a b/Zoë"
                                                   << "/a b/Zoë";
        // CR and LF become the visible text \x0d\x0a, so the path cannot start a new line.
        QTest::newRow("a forged second line") << "/x\r\nGET /forged"
                                              << "/x\\x0d\\x0aGET /forged";
        QTest::newRow("terminal escape") << QStringLiteral("/\x1b[31mred") << "/\\x1b[31mred";
        QTest::newRow("delete and C1") << QStringLiteral("/\x7f\u0085") << "/\\x7f\\x85";
        QTest::newRow("line separator") << QStringLiteral("/a\u2028b") << "/a\\u2028b";
        QTest::newRow("at the length limit")
            << "/" + QString(199, u'a') << "/" + QString(199, u'a');
        // 200 characters are kept, the slash included, and the dots come on top.
        QTest::newRow("over the length limit")
            << "/" + QString(5000, u'a') << "/" + QString(199, u'a') + "...";
    }
    void printablePath() {
        QFETCH(QString, path);
        QFETCH(QString, printed);
        QCOMPARE(RequestLog::printablePath(path), printed);
    }
};

QTEST_GUILESS_MAIN(TestRequestLog)
#include "test_request_log.moc"
