/*
 * Runs HttpAppUpdateTransport against a TLS server inside the test that plays back a scripted
 * answer: pieces of bytes, each after a pause, and then a close or a held connection. Most tests
 * are pairs, a _data slot listing answers and limits and a slot that makes one request per row and
 * checks the text, file or error that comes of it. Helpers build the limits so that just the one
 * under test can run out. Each row gets a new server and folder from init, and cleanup checks that
 * the client let go of its connection.
 */
#include "base/app_error.h"
#include "support/dev_gateway_fixture.h"
#include "support/test_support.h"
#include "tls_answer_server.h"
#include "update/http_app_update_transport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>
#include <memory>
#include <optional>

using namespace glimmora;
using namespace std::chrono_literals;
using test::ScriptedAnswer;
using End = ScriptedAnswer::End;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Test columns are stored in QVariant, so both types must be declared to the meta-type system. The
// macro has to stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(glimmora::test::ScriptedAnswer)
Q_DECLARE_METATYPE(glimmora::AppUpdateTransportLimits)

namespace {

// Compared as whole strings, so a change of wording in the transport fails here. Each request has
// three outcomes to tell apart: refused or broken, over the byte limit while reading, and out of
// time.
const QString manifestUnavailable = QStringLiteral("Update manifest unavailable");
const QString manifestTooLarge = QStringLiteral("Update manifest is too large");
const QString manifestTimedOut = QStringLiteral("Update manifest timed out");
const QString downloadUnavailable = QStringLiteral("Update download unavailable");
const QString downloadTooLarge = QStringLiteral("Update download is too large");
const QString downloadTimedOut = QStringLiteral("Update download timed out");

// `{"version":"1.5.0"}` as gzip.
const QByteArray gzippedManifest("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\xab\x56\x2a\x4b\x2d"
                                 "\x2a\xce\xcc\xcf\x53\xb2\x52\x32\xd4\x33\xd5\x33\x50\xaa\x05"
                                 "\x00\x9e\x1d\xfa\xc5\x13\x00\x00\x00",
                                 39);

// The real byte limits, with times generous enough for a loaded machine.
AppUpdateTransportLimits relaxedLimits() {
    AppUpdateTransportLimits limits;
    // Goes through pointers so that the writes reach limits itself and not copies of its two
    // members.
    for (HttpFetchLimits* fetch : {&limits.manifest, &limits.installer}) {
        fetch->connect = 60s;
        fetch->responseHead = 60s;
        fetch->bodyIdle = 60s;
        // No deadline for the whole request, so a slow machine cannot end a test early;
        // withOverallDeadline is the helper that sets one.
        fetch->overall = std::nullopt;
    }
    return limits;
}

// The relaxed limits with one stage of both requests shortened.
AppUpdateTransportLimits shortened(std::chrono::milliseconds HttpFetchLimits::*stage) {
    // The pointer to member picks the stage. With &HttpFetchLimits::bodyIdle both requests get 1 s
    // for bodyIdle and keep 60 s for connect and responseHead, so a quick time-out can come from
    // that stage alone. The overall deadline is optional and of another type, so it cannot be
    // passed here.
    AppUpdateTransportLimits limits = relaxedLimits();
    limits.manifest.*stage = 1s;
    limits.installer.*stage = 1s;
    return limits;
}

AppUpdateTransportLimits withInstallerLimit(qint64 maxBodyBytes) {
    AppUpdateTransportLimits limits = relaxedLimits();
    // Lowers the installer's limit alone, so a body of 1 MiB can go over it and the test need not
    // send hundreds of megabytes.
    limits.installer.maxBodyBytes = maxBodyBytes;
    return limits;
}

AppUpdateTransportLimits withOverallDeadline(std::chrono::milliseconds deadline) {
    AppUpdateTransportLimits limits = relaxedLimits();
    // The stage limits stay at 60 s, so a time-out after about the given time can come from the
    // deadline alone.
    limits.manifest.overall = deadline;
    limits.installer.overall = deadline;
    return limits;
}

QByteArray head(int status, const Headers& headers = {}) {
    return ScriptedAnswer::head(status, headers);
}

// Only promises a length. Whether that many bytes follow is up to the caller, which is how the
// rows with short and missing bodies are made.
QByteArray lengthHead(qint64 length) {
    return head(200, {{"Content-Length", QByteArray::number(length)}});
}

// Head and body in pieces of `pieceBytes`, without pauses.
ScriptedAnswer inPieces(const QByteArray& headBytes, const QByteArray& body, qsizetype pieceBytes,
                        End end) {
    ScriptedAnswer answer{{{0ms, headBytes}}, end};
    // The last piece is whatever is left, since mid stops at the end: 4 MiB in pieces of 100000
    // gives 41 full ones and one of 94304. An empty body adds no piece.
    for (qsizetype at = 0; at < body.size(); at += pieceBytes) {
        answer.pieces.append({0ms, body.mid(at, pieceBytes)});
    }
    return answer;
}

// An installer's worth of bytes that differ from place to place.
QByteArray installerBytes(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator generator(7);
    // Fills whole 32-bit words, so size must be a multiple of 4; up to three bytes at the end
    // would otherwise stay uninitialised. The sizes used below all are.
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Gives nullopt when the task succeeds, so callers check that there is a failure before they look
// into it. Only AppError is caught: any other exception goes on to the test and is not taken for
// an expected refusal.
std::optional<AppError> failureOf(QCoro::Task<QString> task) {
    try {
        test::wait(std::move(task));
    } catch (const AppError& error) {
        return error;
    }
    return std::nullopt;
}

// A head and then one byte after each pause, `count` times.
ScriptedAnswer trickle(int count, std::chrono::milliseconds pause) {
    // The promised length equals count, so the answer is a valid one that is merely slow: without
    // a deadline it would arrive in full after count pauses.
    ScriptedAnswer answer{{{0ms, lengthHead(count)}}, End::Hold};
    for (int i = 0; i < count; ++i) {
        answer.pieces.append({pause, "x"});
    }
    return answer;
}

// The task's text, and the thread on which the caller went on.
QCoro::Task<std::pair<QString, QThread*>> resumedWith(QCoro::Task<QString> task) {
    // The thread is read after this await, so it is the one on which the transport's task handed
    // control back.
    QString text = co_await std::move(task);
    co_return std::pair{text, QThread::currentThread()};
}

} // namespace

class HttpAppUpdateTransportTest : public QObject {
    Q_OBJECT

private:
    // Both are replaced for each test row by init and are null outside it.
    std::unique_ptr<test::TlsAnswerServer> m_server;
    std::unique_ptr<QTemporaryDir> m_folder;

    // Accepts the test server's certificate, so TLS succeeds and the row's own condition decides
    // the result. untrustedCertificateIsRefused builds its client without this.
    std::unique_ptr<HttpAppUpdateTransport> transport(AppUpdateTransportLimits limits) const {
        return std::make_unique<HttpAppUpdateTransport>(limits, test::DevGatewayFixture::trusted());
    }
    QString installerPath() const { return m_folder->filePath(QStringLiteral("setup.exe")); }

private slots:
    void init() {
        m_server = std::make_unique<test::TlsAnswerServer>();
        QVERIFY(m_server->start());
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    // However a request ends, its connection is closed: the server never closes a held one.
    void cleanup() {
        // Checked while the server still exists, since destroying it would end the connections and
        // hide one the client had left open. Polled because the close may reach the server after
        // the task has ended.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 20000);
        m_server.reset();
        m_folder.reset();
    }

    void manifestIsRead_data() {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("text");
        const QByteArray json = R"({"version":"1.5.0"})";
        // 32766 letters and two quotes make 32768 bytes, the largest manifest accepted; the
        // refused rows declare 32769.
        const QByteArray atTheLimit = '"' + QByteArray(32766, 'a') + '"';
        const QString text = QString::fromLatin1(json);
        QTest::newRow("declared length") << ScriptedAnswer::complete(200, json) << text;
        QTest::newRow("exactly the limit")
            << ScriptedAnswer::complete(200, atTheLimit) << QString::fromLatin1(atTheLimit);
        // Without a length the close marks the end, so here a closed connection means success.
        QTest::newRow("ends at close")
            << ScriptedAnswer{{{0ms, head(200) + json}}, End::Close} << text;
        // The 19 bytes come as 5 and then 14, and the connection is held after them. The client
        // must finish by counting, as no close will come.
        QTest::newRow("pieces with pauses") << ScriptedAnswer{{{0ms, lengthHead(json.size())},
                                                               {100ms, json.left(5)},
                                                               {100ms, json.mid(5)}},
                                                              End::Hold}
                                            << text;
        // Identity means no coding at all, so naming it must not be refused as gzip is.
        QTest::newRow("identity coding named")
            << ScriptedAnswer::complete(200, json, {{"Content-Encoding", "identity"}}) << text;
        // Characters of two and three bytes show that the body is decoded as UTF-8 and not byte by
        // byte.
        QTest::newRow("multi-byte characters")
            << ScriptedAnswer::complete(200, "\"Caf\xc3\xa9 \xe2\x9c\xa8\"")
            << QString::fromUtf8("\"Caf\xc3\xa9 \xe2\x9c\xa8\"");
    }
    void manifestIsRead() {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, text);
        m_server->setAnswer(answer);
        const auto client = transport(relaxedLimits());
        const auto [read, resumed] =
            test::wait(resumedWith(client->fetchManifest(m_server->url("/manifest.json"))));
        QCOMPARE(read, text);
        // The transport may work on another thread, but its caller must go on where it began.
        QCOMPARE(resumed, QThread::currentThread());
        QCOMPARE(m_server->requestCount(), 1);
        // Header names ignore case, so the head is lowered before comparing. The line breaks
        // around the second search make it match a whole header line.
        const QByteArray request = m_server->lastRequestHead().toLower();
        QVERIFY(request.startsWith("get /manifest.json http/1.1\r\n"));
        QVERIFY(request.contains("\r\naccept-encoding: identity\r\n"));
    }

    void manifestIsRefused_data() {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("not found")
            << ScriptedAnswer::complete(404, "missing") << manifestUnavailable;
        QTest::newRow("server error") << ScriptedAnswer::complete(500, "") << manifestUnavailable;
        // A status in the success range is not enough: an answer with no content is refused too.
        QTest::newRow("no content") << ScriptedAnswer::complete(204, "") << manifestUnavailable;
        // Redirects are not followed. The request count of 1 in the test would show a second
        // fetch.
        QTest::newRow("redirect") << ScriptedAnswer::complete(302, "",
                                                              {{"Location", "/elsewhere.json"}})
                                  << manifestUnavailable;
        // One byte over the limit. The length alone is enough to refuse, before any body, and the
        // message is "unavailable" and not "too large".
        QTest::newRow("declared over the limit")
            << ScriptedAnswer{{{0ms, lengthHead(32769)}}, End::Hold} << manifestUnavailable;
        QTest::newRow("unreadable length")
            << ScriptedAnswer{{{0ms, head(200, {{"Content-Length", "12x"}}) + "{}"}}, End::Hold}
            << manifestUnavailable;
        // With no length the size shows only while reading: eight pieces of 4096 are exactly
        // 32768, and the ninth goes over.
        QTest::newRow("over the limit without a length")
            << inPieces(head(200), QByteArray(40000, ' '), 4096, End::Close) << manifestTooLarge;
        // The connection stays open, so the client must stop by itself at the limit; waiting for
        // the end would give a time-out instead.
        QTest::newRow("over the limit, endless")
            << inPieces(head(200), QByteArray(40000, ' '), 4096, End::Hold) << manifestTooLarge;
        // The body is a readable manifest once unpacked, so it is the coding that gets it refused.
        QTest::newRow("gzip") << ScriptedAnswer::complete(200, gzippedManifest,
                                                          {{"Content-Encoding", "gzip"}})
                              << manifestUnavailable;
        // 50 of 100 promised bytes: an early close must not pass for the end of the body when a
        // length was given.
        QTest::newRow("dropped before the declared end")
            << ScriptedAnswer{{{0ms, lengthHead(100) + QByteArray(50, ' ')}}, End::Close}
            << manifestUnavailable;
    }
    void manifestIsRefused() {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        m_server->setAnswer(answer);
        const auto client = transport(relaxedLimits());
        const std::optional<AppError> failure =
            failureOf(client->fetchManifest(m_server->url("/manifest.json")));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ErrorKind::Plain);
        QCOMPARE(failure->message(), message);
        // A refusal is final: the transport does not try again by itself.
        QCOMPARE(m_server->requestCount(), 1);
    }

    void manifestStallIsATimeOut_data() {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<AppUpdateTransportLimits>("limits");
        // Were the limit not kept, the server would close after a minute: "unavailable".
        QTest::newRow("TLS never starts")
            << ScriptedAnswer{{}, End::Hold, false} << shortened(&HttpFetchLimits::connect);
        // TLS is up in this row, so the connect limit is already met and the wait for the head has
        // to run out.
        QTest::newRow("head never comes")
            << ScriptedAnswer{{}, End::Hold} << shortened(&HttpFetchLimits::responseHead);
        // The idle limit must also cover the time between the head and the first byte of the body.
        QTest::newRow("no body after the head")
            << ScriptedAnswer{{{0ms, lengthHead(100)}}, End::Hold}
            << shortened(&HttpFetchLimits::bodyIdle);
        QTest::newRow("body stops")
            << ScriptedAnswer{{{0ms, lengthHead(100) + "{\"version\""}}, End::Hold}
            << shortened(&HttpFetchLimits::bodyIdle);
        // 60 bytes at 300 ms would take 18 s. No pause comes near the idle limit of 60 s, so the 1
        // s deadline has to end it after about three bytes.
        QTest::newRow("trickle past the deadline") << trickle(60, 300ms) << withOverallDeadline(1s);
    }
    void manifestStallIsATimeOut() {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(AppUpdateTransportLimits, limits);
        m_server->setAnswer(answer);
        const auto client = transport(limits);
        const std::optional<AppError> failure =
            failureOf(client->fetchManifest(m_server->url("/manifest.json")));
        QVERIFY(failure);
        QCOMPARE(failure->message(), manifestTimedOut);
    }

    void manifestWithBadUtf8IsAFormatError() {
        // The byte C0 cannot occur in valid UTF-8. It must give an error and not a replacement
        // character in the version.
        m_server->setAnswer(ScriptedAnswer::complete(200, "{\"version\":\"1.5\xc0\xae\"}"));
        const auto client = transport(relaxedLimits());
        const std::optional<AppError> failure =
            failureOf(client->fetchManifest(m_server->url("/manifest.json")));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ErrorKind::Format);
    }

    void untrustedCertificateIsRefused() {
        m_server->setAnswer(ScriptedAnswer::complete(200, "{}"));
        // The empty second argument leaves out the test server's certificate, so the handshake has
        // to fail.
        HttpAppUpdateTransport client(relaxedLimits(), {});
        const std::optional<AppError> manifestFailure =
            failureOf(client.fetchManifest(m_server->url("/manifest.json")));
        QVERIFY(manifestFailure);
        QCOMPARE(manifestFailure->message(), manifestUnavailable);
        const std::optional<AppError> downloadFailure =
            failureOf(client.downloadInstaller(m_server->url("/setup.exe"), installerPath()));
        QVERIFY(downloadFailure);
        QCOMPARE(downloadFailure->message(), downloadUnavailable);
        QVERIFY(!QFile::exists(installerPath()));
        // Not even a request head may reach a server whose certificate is refused.
        QCOMPARE(m_server->requestCount(), 0);
    }

    void installerIsWritten_data() {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QByteArray>("installer");
        QTest::addColumn<bool>("olderFile");
        const QByteArray installer = installerBytes(4 * 1024 * 1024);
        QTest::newRow("declared length")
            << inPieces(lengthHead(installer.size()), installer, 64 * 1024, End::Hold) << installer
            << false;
        // 4 MiB in pieces of 100000 bytes, so the pieces do not line up with round block sizes.
        QTest::newRow("ends at close")
            << inPieces(head(200), installer, 100 * 1000, End::Close) << installer << false;
        // The older file is 4096 bytes longer. Writing over it without cutting it would leave its
        // tail, which the size check shows.
        QTest::newRow("replaces a longer older file")
            << inPieces(lengthHead(installer.size()), installer, 64 * 1024, End::Hold) << installer
            << true;
        // A body of zero bytes is a success and still has to leave a file, an empty one.
        QTest::newRow("empty") << ScriptedAnswer::complete(200, "") << QByteArray() << false;
    }
    void installerIsWritten() {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QByteArray, installer);
        QFETCH(bool, olderFile);
        if (olderFile) {
            test::writeFile(installerPath(), QByteArray(installer.size() + 4096, 'x'));
        }
        m_server->setAnswer(answer);
        const auto client = transport(relaxedLimits());
        const QString written =
            test::wait(client->downloadInstaller(m_server->url("/setup.exe"), installerPath()));
        QCOMPARE(written, installerPath());
        const QByteArray onDisk = test::readFile(installerPath());
        // The size goes first so that a wrong length is reported with both numbers; the comparison
        // of contents only says yes or no.
        QCOMPARE(onDisk.size(), installer.size());
        QVERIFY(onDisk == installer);
        QCOMPARE(m_server->requestCount(), 1);
    }

    void installerFailureLeavesNoFile_data() {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<AppUpdateTransportLimits>("limits");
        QTest::addColumn<QString>("message");
        const QByteArray installer = installerBytes(1024 * 1024);
        QTest::newRow("not found")
            << ScriptedAnswer::complete(404, "missing") << relaxedLimits() << downloadUnavailable;
        QTest::newRow("redirect") << ScriptedAnswer::complete(302, "",
                                                              {{"Location", "/elsewhere.exe"}})
                                  << relaxedLimits() << downloadUnavailable;
        QTest::newRow("gzip") << ScriptedAnswer::complete(200, installer,
                                                          {{"Content-Encoding", "gzip"}})
                              << relaxedLimits() << downloadUnavailable;
        // 500 MiB is 524288000 bytes, so this declares one more. It is refused on the head alone,
        // and no body is needed.
        QTest::newRow("declared over the limit")
            << ScriptedAnswer{{{0ms, lengthHead(524288001)}}, End::Hold} << relaxedLimits()
            << downloadUnavailable;
        // Four pieces of 65536 make 262144 bytes; the fifth brings 327680 and passes the limit of
        // 300000. Part of the body has come by then, so there may be a partial file to remove.
        QTest::newRow("over the limit without a length")
            << inPieces(head(200), installer, 64 * 1024, End::Close)
            << withInstallerLimit(300 * 1000) << downloadTooLarge;
        QTest::newRow("over the limit, endless")
            << inPieces(head(200), installer, 64 * 1024, End::Hold)
            << withInstallerLimit(300 * 1000) << downloadTooLarge;
        // 300000 of 1048576 bytes arrive before the close. A cut-off installer has to fail, not be
        // kept as a shorter one.
        QTest::newRow("dropped before the declared end")
            << inPieces(lengthHead(installer.size()), installer.left(300 * 1000), 64 * 1024,
                        End::Close)
            << relaxedLimits() << downloadUnavailable;
        QTest::newRow("head never comes")
            << ScriptedAnswer{{}, End::Hold} << shortened(&HttpFetchLimits::responseHead)
            << downloadTimedOut;
        // 200000 bytes come without a pause and then nothing, so the idle limit has to run out in
        // the middle of the body.
        QTest::newRow("body stops") << inPieces(lengthHead(installer.size()),
                                                installer.left(200 * 1000), 64 * 1024, End::Hold)
                                    << shortened(&HttpFetchLimits::bodyIdle) << downloadTimedOut;
        // Each pause is well inside the idle limit; only the whole download's deadline ends it.
        QTest::newRow("trickle past the deadline")
            << trickle(100, 300ms) << withOverallDeadline(1s) << downloadTimedOut;
    }
    void installerFailureLeavesNoFile() {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(AppUpdateTransportLimits, limits);
        QFETCH(QString, message);
        // An older file at the place is gone too: nothing there can pass for the installer.
        test::writeFile(installerPath(), "older");
        m_server->setAnswer(answer);
        const auto client = transport(limits);
        const std::optional<AppError> failure =
            failureOf(client->downloadInstaller(m_server->url("/setup.exe"), installerPath()));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ErrorKind::Plain);
        QCOMPARE(failure->message(), message);
        // This holds also for the rows refused on the head, where no body was written, so removing
        // the older file must not depend on the writing having begun.
        QVERIFY(!QFile::exists(installerPath()));
        QCOMPARE(m_server->requestCount(), 1);
    }

    void installerFileThatCannotBeWrittenFails() {
        const QByteArray installer = installerBytes(256 * 1024);
        m_server->setAnswer(ScriptedAnswer::complete(200, installer));
        // The folder "missing" is not created by the test, and the download must not create it
        // either.
        const QString path = m_folder->filePath(QStringLiteral("missing/setup.exe"));
        const auto client = transport(relaxedLimits());
        const std::optional<AppError> failure =
            failureOf(client->downloadInstaller(m_server->url("/setup.exe"), path));
        QVERIFY(failure);
        // A kind of its own tells a local disk problem from the Plain failures of the network. The
        // connection must be closed here too, which cleanup checks.
        QCOMPARE(failure->kind(), ErrorKind::FileSystem);
        QVERIFY(!QFile::exists(path));
    }
};

// No GUI is needed, but the QCoreApplication made here is: the waits run its event loop.
QTEST_GUILESS_MAIN(HttpAppUpdateTransportTest)
#include "test_http_app_update_transport.moc"
