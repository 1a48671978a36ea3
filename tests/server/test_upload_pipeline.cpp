/*
 * Drives a real LocalEventServer over loopback HTTP and checks what an upload answers, what it
 * leaves in the event folder and what the server then reports. A test starts a fresh event with
 * startEvent, which also joins one device, because the upload requests carry that device's id and
 * the session token. Whole uploads go through the network client (multipartBody, post, finish),
 * while the tests that need a body held, cut or misdeclared write it on a raw socket. Client
 * sockets and replies run on the test's event loop, so the tests wait with QTest's waiting calls
 * or nested loops rather than by blocking. cleanup stops the server after each test, so no server
 * outlives the test that started it.
 */
#include "ai/ai_digests.h"
#include "base/app_paths.h"
#include "event/event_files.h"
#include "server/local_event_server.h"
#include "server/photo_storage_watch.h"
#include "server/upload_pipeline.h"
#include "support/heif_fixtures.h"
#include "support/server_test_client.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/socket.h>
#endif
#ifdef Q_OS_WIN
#include <winsock2.h>
#endif

using namespace glimmora;
using test::HttpResult;

namespace {

// In a body the delimiter is two dashes plus this text, so the text must not occur in any photo or
// field a test sends, or the form would end early.
const QByteArray boundary = "----glimmora-test-boundary";

// The defaults form an upload that a running event accepts, so a test names just what it changes.
// Designated initialisers have to follow the order of declaration: a new field placed between
// existing ones is fine, but reordering them breaks the callers.
struct Upload {
    QString eventId;
    QString name = "Ann";
    QString message = "Congratulations!";
    QString submissionId = "sub-1";
    // Null leaves the part out of the form, while an empty but non-null string sends an empty
    // part; the "empty phone" row relies on that difference.
    QString phoneNumber;
    QString styleId;
    // The line break followed by two dashes looks like the start of a delimiter. A parser that
    // ended the photo there would store it short, which storesAPhotoDurably would notice when it
    // compares the bytes.
    QByteArray photo = QByteArray("\xff\xd8\xff\xe0 jpeg bytes \r\n--not-a-boundary", 32);
    // False drops the part altogether. An empty eventId cannot express that, because upload()
    // replaces it with the running event's id.
    bool withEventId = true;
};

// A photo of `size` bytes that begins as a JPEG does; the rest is filler.
QByteArray jpeg(qsizetype size, char fill = 'p') {
    // `size` counts the three leading bytes, so jpeg(16, 'o') is those 3 and 13 times 'o'. It must
    // be at least 3 for the result to have the length asked for.
    return QByteArray("\xff\xd8\xff", 3) + QByteArray(size - 3, fill);
}

// Takes bytes rather than a string, so that a test can send a value that is not valid UTF-8.
QByteArray textPart(const char* name, const QByteArray& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value + "\r\n";
}

// The text fields come first and the photo last. With a large photo, a body cut at its half is
// therefore cut inside the photo, after the server has received all the fields.
QByteArray multipartBody(const Upload& upload) {
    QByteArray body;
    if (upload.withEventId) {
        body += textPart("eventId", upload.eventId.toUtf8());
    }
    // These three parts are sent even when their values are empty, so the blank rows of
    // checksInOrder test an empty value and not an absent part.
    body += textPart("name", upload.name.toUtf8());
    body += textPart("message", upload.message.toUtf8());
    body += textPart("submissionId", upload.submissionId.toUtf8());
    if (!upload.phoneNumber.isNull()) {
        body += textPart("phoneNumber", upload.phoneNumber.toUtf8());
    }
    if (!upload.styleId.isEmpty()) {
        body += textPart("styleId", upload.styleId.toUtf8());
    }
    // After the photo come 34 bytes: a line break, two dashes, the 26 characters of the boundary,
    // two dashes and a line break. A body declared 100 bytes too short thus loses its end marker
    // and the last 66 bytes of the photo.
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"p.jpg\"\r\n"
            "Content-Type: image/jpeg\r\n\r\n" +
            upload.photo + "\r\n--" + boundary + "--\r\n";
    return body;
}

// Builds the exact answer to a stored upload. Tests compare all of it, so key order and spacing
// count. A replay decides the message whatever csvSynced says, and the id must be given as the
// file name has it: an upload of "sub 1" is expected as "sub_1".
QByteArray storedBody(const QString& submissionId, bool csvSynced, bool replayed) {
    const char* message = replayed    ? "Photo already uploaded successfully"
                          : csvSynced ? "Photo uploaded successfully"
                                      : "Photo uploaded successfully. Guest data sync is pending.";
    // All four values go into one arg() call, which replaces the markers in a single pass; a
    // percent sign inside an id would not be taken for another marker.
    return QStringLiteral(
               "{\"status\":\"success\",\"message\":\"%1\",\"fileName\":\"photo_%2.jpg\","
               "\"csvSynced\":%3,\"replayed\":%4}")
        .arg(QLatin1String(message), submissionId, csvSynced ? "true" : "false",
             replayed ? "true" : "false")
        .toUtf8();
}

// One answer stands for several causes: an id that is not a style, the gateway's own id of a
// style, and a real style while AI is switched off.
QByteArray unknownStyleBody() {
    return "{\"status\":\"error\",\"code\":\"UNKNOWN_AI_STYLE\",\"message\":\"The selected AI "
           "style "
           "is not available.\"}";
}

QByteArray gatewayUnavailableBody() {
    return "{\"status\":\"error\",\"code\":\"AI_GATEWAY_UNAVAILABLE\",\"message\":\"AI generation "
           "is not configured on this PC.\"}";
}

} // namespace

// m_appData and m_network last for the whole run; the event, its folder, the server and the device
// are replaced by startEvent. Tests share no event, so they can run alone or in any order.
class TestUploadPipeline : public QObject {
    Q_OBJECT

    QTemporaryDir m_appData;
    // cleanup leaves this folder in place. It is deleted when the next startEvent replaces it or
    // when the test object goes, in both cases after the server using it has been stopped.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalEventServer> m_server;
    // Kept open for the length of a test and closed in cleanup before the server is stopped.
    std::unique_ptr<test::TestDeviceSocket> m_device;
    QNetworkAccessManager m_network;
    EventModel m_event;
    // Handed out by the server in its /join answer, so it is valid for the current server and no
    // later one.
    QString m_deviceId;

    // Creates the event on disk, lets beforeStart touch its folder, then configures and starts the
    // server and joins as a device. The order matters: the server needs the folder path, and
    // joining needs the port and the token that a started server has. Limits and upload options
    // are fixed at construction, so a test has to pass them here.
    void startEvent(bool collectPhone, EventAiSettings ai = {}, HttpLimits limits = {},
                    const std::function<void()>& beforeStart = {},
                    UploadPipelineOptions uploads = {}) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_event = EventFiles::createEvent({.collectPhoneNumber = collectPhone,
                                           .eventDate = DateTime::nowLocal(),
                                           .eventName = "Gala",
                                           .saveLocation = m_dir->path()});
        // Runs when the event folder exists but no server does, which is the one moment to plant
        // files that the server should find at its start.
        if (beforeStart) {
            beforeStart();
        }
        // Port 0 lets the system pick a free port, so test runs side by side do not collide. The
        // real number is asked for with port() after start() has finished.
        m_server = std::make_unique<LocalEventServer>(0, limits, uploads);
        m_server->configureEvent({.eventId = m_event.eventId(),
                                  .eventName = "Gala",
                                  .clientName = "Acme",
                                  .eventFolderPath = m_event.eventFolderPath(),
                                  .collectPhoneNumber = collectPhone,
                                  .isActive = true,
                                  .ai = ai});
        test::wait(m_server->start());
        test::ServerTestClient client(m_server->port());
        // The generation is 1 because this server has just begun its first session. The token is
        // dereferenced, so the event must already be configured as active.
        const QByteArray join =
            client
                .get(QStringLiteral("/join?eventId=%1&generation=1&token=%2&v=1")
                         .arg(m_event.eventId(), *m_server->session().token()))
                .body;
        m_deviceId =
            QString::fromStdString(Json::parse(join.toStdString())["deviceId"].get<std::string>());
        // Connects with the device id just received, so that this socket and the later uploads
        // count as the same device.
        m_device = std::make_unique<test::TestDeviceSocket>(
            m_server->port(), *m_server->session().token(), m_deviceId);
        QVERIFY(m_device->waitConnected());
    }

    // Returns without waiting, which lets a test have several uploads under way at once. The reply
    // has to reach finish(), which reads it and schedules its deletion. With no content type
    // given, none is set here.
    QNetworkReply* post(const QByteArray& body, const QByteArray& contentType = {}) {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/upload?token=%2&deviceId=%3")
                     .arg(m_server->port())
                     .arg(*m_server->session().token(), m_deviceId)));
        if (!contentType.isEmpty()) {
            request.setRawHeader("Content-Type", contentType);
        }
        return m_network.post(request, body);
    }

    static HttpResult finish(QNetworkReply* reply) {
        // A reply that is already finished will not emit the signal again, and the loop would
        // never end. This happens when a second reply completes during the wait for the first, and
        // when finish() is called from a finished handler.
        if (!reply->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Without an HTTP answer, for example when the connection was cut, the attribute is
        // invalid and the status becomes 0.
        HttpResult result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                          reply->readAll(),
                          reply->rawHeader("Content-Type"),
                          {}};
        // Deleted later and not at once, because finish() may be running inside a signal of this
        // very reply.
        reply->deleteLater();
        return result;
    }

    // Sends one upload and waits for its answer. An empty event id means the running event; a test
    // that wants a wrong one sets some other text, and one that wants none clears withEventId.
    HttpResult upload(Upload upload) {
        upload.eventId = upload.eventId.isEmpty() ? m_event.eventId() : upload.eventId;
        return finish(post(multipartBody(upload), "multipart/form-data; boundary=" + boundary));
    }

    // Without a name this is the Photos folder itself.
    QString photos(const QString& name = {}) const {
        return joinPath(m_event.eventFolderPath(), "Photos", name);
    }
    QString folder() const { return m_event.eventFolderPath(); }

    // Moves the event folder out of its place (a rename, or a deletion kept aside to restore).
    void takeFolderAway(const QString& aside) { QVERIFY(QDir().rename(folder(), aside)); }
    void putFolderBack(const QString& aside) { QVERIFY(QDir().rename(aside, folder())); }

    // As the system's readers do: while a rebuild swaps the file in, the backup holds the last
    // whole one.
    QString csv() const {
        const QString path = joinPath(m_event.eventFolderPath(), "guest_data.csv");
        if (!QFile::exists(path)) {
            return QString::fromUtf8(test::readFile(path + ".bak"));
        }
        return QString::fromUtf8(test::readFile(path));
    }
    // Sorted by name, so a test can compare the whole list at once. Hidden files are included, so
    // a leftover cannot escape notice that way. A missing folder gives an empty list, just as an
    // empty one does.
    QStringList photoEntries() const {
        return QDir(photos()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Sends an upload's head and the first `sent` bytes of its body on a raw connection.
    QByteArray startRawUpload(QTcpSocket& socket, QByteArray& answer, const QByteArray& body,
                              qint64 declaredLength, qsizetype sent, QString deviceId = {}) {
        // declaredLength is independent of the bytes really sent, so a test can promise more or
        // less than it delivers. What is written is buffered by the socket and goes out while the
        // event loop runs, so the caller has to wait with a call that runs it.
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
        // On failure nothing is written and the returned body is empty, so the test then misses
        // the answer it waits for.
        if (!socket.waitForConnected(5000)) {
            return {};
        }
        // The handler keeps references to the caller's socket and answer. Both must stay where
        // they are for as long as data can arrive.
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
        socket.write("POST /upload?token=" + m_server->session().token()->toUtf8() +
                     "&deviceId=" + (deviceId.isEmpty() ? m_deviceId : deviceId).toUtf8() +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                     "boundary=" +
                     boundary + "\r\nContent-Length: " + QByteArray::number(declaredLength) +
                     "\r\n\r\n" + body.left(sent));
        return body;
    }

    // An upload on a raw connection of its own, which the test can hold open.
    struct RawUpload {
        // The read handler refers to these members, so an object is made once on the heap and
        // handed around by pointer, never copied or moved.
        QTcpSocket socket;
        QByteArray answer;
        QByteArray body;
    };
    // `sent` may exceed the body: 1 << 30 is how tests say "all of it". With a smaller value the
    // test can send the rest later from `body`, starting at the same offset.
    std::unique_ptr<RawUpload> rawUpload(const QString& submissionId, qsizetype sent,
                                         qsizetype photoBytes = 60 * 1024,
                                         const QString& deviceId = {}) {
        auto upload = std::make_unique<RawUpload>();
        const QByteArray body = multipartBody({.eventId = m_event.eventId(),
                                               .submissionId = submissionId,
                                               .photo = jpeg(photoBytes)});
        // The declared length is the true one here, so the server goes on expecting whatever was
        // not sent.
        upload->body = startRawUpload(upload->socket, upload->answer, body, body.size(),
                                      std::min(sent, body.size()), deviceId);
        return upload;
    }

    // Another phone of the same event, joined and connected.
    QString joinAnotherDevice(std::unique_ptr<test::TestDeviceSocket>& socket) {
        // Joins with the same token as the first device and gets an id of its own. The caller owns
        // the socket and has to keep it while the device uploads.
        test::ServerTestClient client(m_server->port());
        const QByteArray join =
            client
                .get(QStringLiteral("/join?eventId=%1&generation=1&token=%2&v=1")
                         .arg(m_event.eventId(), *m_server->session().token()))
                .body;
        const QString deviceId =
            QString::fromStdString(Json::parse(join.toStdString())["deviceId"].get<std::string>());
        socket = std::make_unique<test::TestDeviceSocket>(m_server->port(),
                                                          *m_server->session().token(), deviceId);
        // An empty id tells the caller that the device did not connect.
        return socket->waitConnected() ? deviceId : QString();
    }

    // The status line without its line break. No answer at all gives an empty result.
    static QByteArray statusOf(const QByteArray& answer) {
        return answer.left(answer.indexOf("\r\n"));
    }

private slots:
    // Runs before the first test, so code that looks up APPDATA finds a temporary folder and not
    // the user's own.
    void initTestCase() { qputenv("APPDATA", m_appData.path().toUtf8()); }
    // Runs after each test, failed or skipped ones included. The device goes first, then the
    // server is stopped and waited for before it is destroyed. The check covers a test that ended
    // before its server was made.
    void cleanup() {
        m_device.reset();
        if (m_server) {
            test::wait(m_server->stop());
        }
        m_server.reset();
    }

    void storesAPhotoDurably() {
        startEvent(true);
        const Upload sent{.phoneNumber = "0123456789"};
        const HttpResult result = upload(sent);
        QCOMPARE(result.status, 200);
        QCOMPARE(result.body, storedBody("sub-1", true, false));
        QCOMPARE(photoEntries(), (QStringList{"photo_sub-1.jpg", "photo_sub-1.json"}));
        QCOMPARE(test::readFile(photos("photo_sub-1.jpg")), sent.photo);
        const Json record = Json::parse(test::readFile(photos("photo_sub-1.json")).toStdString());
        // The order of the keys is checked as well as their names. The list is not alphabetical,
        // so it matches only while the record is written in this order and Json keeps it when
        // parsing.
        std::vector<std::string> keys;
        for (const auto& [key, value] : record.items()) {
            keys.push_back(key);
        }
        QCOMPARE(keys, (std::vector<std::string>{"eventId", "submissionId", "photoFileName",
                                                 "guestName", "guestMessage", "phoneNumber",
                                                 "deviceId", "uploadedAt"}));
        QCOMPARE(QString::fromStdString(record["deviceId"].get<std::string>()), m_deviceId);
        // A closing Z marks the time as UTC, so it does not depend on the time zone of the PC.
        QVERIFY(QString::fromStdString(record["uploadedAt"].get<std::string>()).endsWith(u'Z'));
        // The commas at both ends pin whole fields: photo, name, message and phone must be
        // neighbours in this order, with at least one column on either side.
        QVERIFY(csv().contains(",photo_sub-1.jpg,Ann,Congratulations!,0123456789,"));
        // An upload that has been answered must no longer count as being in flight.
        QVERIFY(m_server->uploadsInFlight().isEmpty());
    }

    // A repeat is recognised by its submission id alone, and its answer differs from the first in
    // the message and in `replayed`.
    void repeatedSubmissionsAreReplayed() {
        startEvent(false);
        QCOMPARE(upload({}).body, storedBody("sub-1", true, false));
        // Noted before the repeats and compared after them. An unchanged time shows that the file
        // was not written again, even with the same content.
        const QDateTime written = QFileInfo(photos("photo_sub-1.jpg")).lastModified();
        // The stored photo is kept; the repeat's photo is not looked at.
        QCOMPARE(upload({.submissionId = "sub-1", .photo = jpeg(16, 'o')}).body,
                 storedBody("sub-1", true, true));
        // "sub 1" and "sub_1" are the same submission once sanitised.
        QCOMPARE(upload({.submissionId = "sub 1"}).body, storedBody("sub_1", true, false));
        // The file name in the answer comes from the sanitised id, hence the underscore in both
        // expected bodies.
        QCOMPARE(upload({.submissionId = "sub_1"}).body, storedBody("sub_1", true, true));
        QCOMPARE(QFileInfo(photos("photo_sub-1.jpg")).lastModified(), written);
        // Four requests made two submissions: one header line and the rows of sub-1 and sub_1 give
        // three line ends.
        QCOMPARE(csv().count('\n'), 3);
    }

    void concurrentDuplicatesWaitAndReplay() {
        // The delay holds the first copy in its write long enough for the second to arrive while
        // nothing has been stored yet. Without it, the second could simply find a finished photo.
        startEvent(false, {}, {}, {}, {.writeDelayMs = 300});
        const QByteArray body = multipartBody({.eventId = m_event.eventId()});
        QNetworkReply* first = post(body, "multipart/form-data; boundary=" + boundary);
        QNetworkReply* second = post(body, "multipart/form-data; boundary=" + boundary);
        // The two travel on connections of their own and either may be taken first, so the test
        // asks that one answer be new and one replayed, not which. Waiting for the first also
        // moves the second along.
        const QList<QByteArray> answers{finish(first).body, finish(second).body};
        QVERIFY(answers.contains(storedBody("sub-1", true, false)));
        QVERIFY(answers.contains(storedBody("sub-1", true, true)));
        QCOMPARE(photoEntries(), (QStringList{"photo_sub-1.jpg", "photo_sub-1.json"}));
    }

    void aSlowFirstCopyMakesTheDuplicateGiveUp() {
        // The delay must outlast the patience of a duplicate. The duplicate leaves 200 ms after
        // the first, which is stored no sooner than 6500 ms, so a 409 shows that the duplicate
        // waited less than about 6.3 seconds.
        startEvent(false, {}, {}, {}, {.writeDelayMs = 6500});
        const QByteArray body = multipartBody({.eventId = m_event.eventId()});
        QNetworkReply* first = post(body, "multipart/form-data; boundary=" + boundary);
        // Gives the first copy time to claim the submission id; otherwise the later request might
        // become the one that is stored.
        QTest::qWait(200);
        const HttpResult duplicate =
            finish(post(body, "multipart/form-data; boundary=" + boundary));
        QCOMPARE(duplicate.status, 409);
        QCOMPARE(duplicate.body, QByteArray("This photo submission is still processing"));
        // The refusal of the duplicate does not disturb the copy being written.
        QCOMPARE(finish(first).body, storedBody("sub-1", true, false));
    }

    // Besides single faults, some rows carry two, and the answer shows which check comes first:
    // the phone number before the event, and the event before the required fields.
    void checksInOrder_data() {
        QTest::addColumn<bool>("collectPhone");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray invalidPhone = "Invalid phone number";
        const QByteArray required = "Photo, name, message, and submissionId are required";
        const QByteArray inactive = "This event is not active";
        QTest::newRow("ten digits") << true << "phoneNumber"
                                    << "0123456789" << 200 << QByteArray();
        QTest::newRow("space in phone") << true << "phoneNumber"
                                        << "01234 56789" << 400 << invalidPhone;
        QTest::newRow("country code") << true << "phoneNumber"
                                      << "+441234567890" << 400 << invalidPhone;
        QTest::newRow("nine digits") << true << "phoneNumber"
                                     << "012345678" << 400 << invalidPhone;
        // Collecting phone numbers does not make them compulsory: an empty one is accepted and
        // left out of the record.
        QTest::newRow("empty phone") << true << "phoneNumber"
                                     << "" << 200 << QByteArray();
        // Where the event does not collect phone numbers, even a value of the wrong form is
        // neither checked nor stored.
        QTest::newRow("phone ignored") << false << "phoneNumber"
                                       << "call me" << 200 << QByteArray();
        // Both the number "12" and the event "999" are wrong here. The 400 for the phone shows
        // that it is checked first.
        QTest::newRow("bad phone before event") << true << "phoneNumberAndEvent"
                                                << "12" << 400 << invalidPhone;
        QTest::newRow("no event id") << false << "noEventId"
                                     << "" << 403 << inactive;
        // The missing name would give 400 by itself, so the 403 shows that the event is checked
        // before the required fields.
        QTest::newRow("no event id, no name") << false << "noEventIdNoName"
                                              << "" << 403 << inactive;
        QTest::newRow("other event") << false << "eventId"
                                     << "999" << 403 << inactive;
        QTest::newRow("blank name") << false << "name"
                                    << "   " << 400 << required;
        QTest::newRow("blank message") << false << "message"
                                       << "" << 400 << required;
        QTest::newRow("blank submission") << false << "submissionId"
                                          << " " << 400 << required;
        QTest::newRow("empty photo") << false << "photo"
                                     << "" << 400 << required;
    }
    void checksInOrder() {
        QFETCH(bool, collectPhone);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        startEvent(collectPhone);
        Upload sent;
        // Most values of `field` name a form field. The combined and "no" ones are cases of their
        // own that change two fields or drop a part; the "no" cases ignore `value`.
        if (field == "phoneNumber") {
            sent.phoneNumber = value;
        } else if (field == "phoneNumberAndEvent") {
            sent.phoneNumber = value;
            sent.eventId = "999";
        } else if (field == "noEventId") {
            sent.withEventId = false;
        } else if (field == "noEventIdNoName") {
            sent.withEventId = false;
            sent.name.clear();
        } else if (field == "eventId") {
            sent.eventId = value;
        } else if (field == "name") {
            sent.name = value;
        } else if (field == "message") {
            sent.message = value;
        } else if (field == "submissionId") {
            sent.submissionId = value;
        } else if (field == "photo") {
            sent.photo = value.toUtf8();
        }
        const HttpResult result = upload(sent);
        QCOMPARE(result.status, status);
        // Accepted rows have an empty `body` column that is not compared; the stored record is
        // looked at instead.
        if (status == 200) {
            const Json record =
                Json::parse(test::readFile(photos("photo_sub-1.json")).toStdString());
            // The key must be there only for a number that was both collected and given: "ten
            // digits" has it, while "empty phone" and "phone ignored" do not.
            QCOMPARE(record.contains("phoneNumber"), collectPhone && !value.isEmpty());
        } else {
            QCOMPARE(result.body, body);
            QCOMPARE(photoEntries(), QStringList());
        }
    }

    void photoSizeLimit_data() {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<int>("status");
        // 15 x 1024 x 1024 bytes. The limit applies to the photo alone, since the body of this
        // accepted upload is larger by its form fields and delimiters.
        QTest::newRow("at the limit") << qsizetype(15'728'640) << 200;
        QTest::newRow("one byte over") << qsizetype(15'728'641) << 413;
    }
    void photoSizeLimit() {
        QFETCH(qsizetype, size);
        QFETCH(int, status);
        startEvent(false);
        const HttpResult result = upload({.photo = jpeg(size, 'p')});
        QCOMPARE(result.status, status);
        if (status == 413) {
            QCOMPARE(result.body, QByteArray("Photo is too large"));
        } else {
            QCOMPARE(QFileInfo(photos("photo_sub-1.jpg")).size(), size);
        }
    }

    // Only pictures the application reads are taken; a file that begins like one passes, broken
    // or not, and the export skips what it cannot decode.
    void onlyPicturesAreTaken_data() {
        QTest::addColumn<QByteArray>("photo");
        QTest::addColumn<int>("status");
        QImage picture(48, 32, QImage::Format_RGB32);
        picture.fill(QColor(200, 90, 40));
        // An image format that Qt cannot write here leaves the bytes empty, which the test catches
        // before it sends anything.
        const auto encoded = [&picture](const char* format) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, format);
            return bytes;
        };
        const QByteArray jpegPhoto = encoded("JPEG");
        QTest::newRow("jpeg") << jpegPhoto << 200;
        QTest::newRow("png") << encoded("PNG") << 200;
        QTest::newRow("webp") << encoded("WEBP") << 200;
        QTest::newRow("heic") << test::heicFromPicture(picture) << 200;
        // A hundred bytes cannot be the whole picture, yet they pass, because the check looks at
        // how the photo begins and does not decode it.
        QTest::newRow("truncated jpeg") << jpegPhoto.left(100) << 200;
        QTest::newRow("text") << QByteArray("Dear couple, congratulations!\n") << 400;
        QTest::newRow("html") << QByteArray("<!DOCTYPE html><html></html>") << 400;
        // The lengths are written out because these photos hold zero bytes, at which a plain C
        // string would end.
        QTest::newRow("gif") << QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14) << 400;
        // Shares its first four bytes with WebP; the format name that follows the length is what
        // tells them apart.
        QTest::newRow("riff, not webp") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << 400;
        // The literal is split after the escape because "f" is a hexadecimal digit and would
        // otherwise be read as part of it.
        QTest::newRow("ftyp of no picture") << QByteArray("\x00\x00\x00\x18"
                                                          "ftypisom\x00\x00\x02\x00isomiso2",
                                                          24)
                                            << 400;
        // The beginning of a JPEG, but too short to be recognised as one.
        QTest::newRow("two bytes of jpeg") << QByteArray("\xff\xd8", 2) << 400;
    }
    void onlyPicturesAreTaken() {
        QFETCH(QByteArray, photo);
        QFETCH(int, status);
        // An empty photo would also get a 400, but as a missing field, and the row would then say
        // nothing about picture formats.
        QVERIFY(!photo.isEmpty());
        startEvent(false);
        const HttpResult result = upload({.photo = photo});
        QCOMPARE(result.status, status);
        if (status == 200) {
            // The photo is stored byte for byte as it came, without being encoded again.
            QCOMPARE(test::readFile(photos("photo_sub-1.jpg")), photo);
        } else {
            QCOMPARE(result.body, QByteArray("Photo is not a JPEG, PNG, WebP or HEIF picture"));
            QCOMPARE(photoEntries(), QStringList());
        }
    }

    // When the event folder cannot take photos, the guest is told what kind of failure it is
    // (never a path) and the server reports it to its owner until a probe write works again.
    void storageFailuresAreReportedUntilTheyPass_data() {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<QByteArray>("error");
        // The event folder itself is still there and writable in this row, so the cause reported
        // is the failed write and not the state of the folder.
        QTest::newRow("photos folder replaced by a file")
            << "file" << QByteArray("the photo could not be written");
        QTest::newRow("read-only event folder")
            << "read-only" << QByteArray("the event folder is read-only");
    }
    void storageFailuresAreReportedUntilTheyPass() {
        QFETCH(QString, breakage);
        QFETCH(QByteArray, error);
        startEvent(false);
        // A successful upload first shows that storage works, so the problem seen later comes from
        // the breakage below.
        QCOMPARE(upload({.submissionId = "before"}).status, 200);
        const QString photosFolder = joinPath(folder(), "Photos");
        // Undoes whichever breakage the row made. It serves both the recovery at the end and the
        // early exit by skipping, which must not leave a read-only folder behind.
        const auto restore = [&] {
            if (breakage == u"file") {
                QFile::remove(photosFolder);
                QDir().mkpath(photosFolder);
            } else {
                const auto all =
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
                QFile::setPermissions(photosFolder, all);
                QFile::setPermissions(folder(), all);
            }
        };
        if (breakage == u"file") {
            QVERIFY(QDir(photosFolder).removeRecursively());
            test::writeFile(photosFolder, "not a folder");
        } else {
            // Execute permission stays, because without it the paths inside the folder could not
            // be reached at all and the failure would be of another kind.
            const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
            QVERIFY(QFile::setPermissions(photosFolder, readOnly));
            QVERIFY(QFile::setPermissions(folder(), readOnly));
            // Root can write regardless of permission bits, so the breakage would have no effect.
            // Permissions are put back first because QSKIP leaves the function.
            if (QFileInfo(photosFolder).isWritable()) {
                restore();
                QSKIP("Permissions do not bind this user (root)");
            }
        }
        // Created after the good upload, so it counts just the changes caused from here on.
        QSignalSpy reported(m_server.get(), &LocalEventServer::storageProblemChanged);
        const HttpResult failed = upload({.submissionId = "during"});
        QCOMPARE(failed.status, 500);
        // Guest and owner are given the same cause, each behind a prefix of their own.
        QCOMPARE(failed.body, "Upload failed: " + error);
        QCOMPARE(m_server->storageProblem(), "Photos cannot be saved: " + QString::fromUtf8(error));
        QCOMPARE(reported.count(), 1);
        // Still failing: the report stands, and is not repeated.
        QCOMPARE(upload({.submissionId = "again"}).status, 500);
        // Longer than one probe interval, so the unchanged count covers a probe that failed as
        // well as a second failed upload.
        QTest::qWait(PhotoStorageWatch::probeIntervalMs + 500);
        QCOMPARE(m_server->storageProblem(), "Photos cannot be saved: " + QString::fromUtf8(error));
        QCOMPARE(reported.count(), 1);

        restore();
        // No upload is sent in between, so the report has to clear by the server's own probing.
        // Two intervals and two seconds leave room for a probe that just missed the repair.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->storageProblem(), QString(),
                                  2 * PhotoStorageWatch::probeIntervalMs + 2000);
        // One signal when the problem appeared and one when it went away.
        QCOMPARE(reported.count(), 2);
        QCOMPARE(upload({.submissionId = "after"}).body, storedBody("after", true, false));
    }

    // A readable but unsuitable content type gives 400, while a header or form that cannot be
    // parsed gives 500. Only the start of the answer is compared, because after "Upload failed: "
    // comes the detail of the failure.
    void bodyProblems_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answerStart");
        QTest::newRow("no content type")
            << QByteArray() << QByteArray("x") << 400 << QByteArray("Missing Content-Type");
        QTest::newRow("plain text") << QByteArray("text/plain") << QByteArray("x") << 400
                                    << QByteArray("Expected multipart/form-data");
        QTest::newRow("empty boundary")
            << QByteArray("multipart/form-data; boundary=\"\"") << QByteArray("x") << 400
            << QByteArray("Expected multipart/form-data");
        // The boundary parameter has no equals sign. That is a header that does not parse, unlike
        // the empty boundary above, which parses and is then refused.
        QTest::newRow("malformed content type")
            << QByteArray("multipart/form-data; boundary") << QByteArray("x") << 500
            << QByteArray("Upload failed: ");
        // The declared length matches the bytes sent, so the request itself is complete and the
        // failure lies in the unfinished form.
        QTest::newRow("truncated body") << QByteArray("multipart/form-data; boundary=" + boundary)
                                        << QByteArray("--" + boundary + "\r\nContent-Dis") << 500
                                        << QByteArray("Upload failed: ");
        // The first byte announces a two-byte UTF-8 character, but the second, an opening
        // parenthesis, cannot continue it.
        QTest::newRow("invalid utf-8 name")
            << QByteArray("multipart/form-data; boundary=" + boundary)
            << QByteArray(textPart("name", "\xc3\x28") + "--" + boundary + "--\r\n") << 500
            << QByteArray("Upload failed: ");
    }
    void bodyProblems() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, answerStart);
        startEvent(false);
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/upload?token=%2&deviceId=%3")
                     .arg(m_server->port())
                     .arg(*m_server->session().token(), m_deviceId)));
        if (!contentType.isEmpty()) {
            request.setRawHeader("Content-Type", contentType);
        }
        // Sent raw: the network client would add a Content-Type of its own.
        test::ServerTestClient client(m_server->port());
        // Leaving out scheme and authority turns the address into the path and query that a
        // request line takes. The connection is to be closed after the answer, so its end is also
        // the end of the answer.
        QByteArray raw = "POST " +
                         request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (!contentType.isEmpty()) {
            raw += "Content-Type: " + contentType + "\r\n";
        }
        raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        const QByteArray answer = client.raw(raw);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.constData());
        QVERIFY(answer.mid(answer.indexOf("\r\n\r\n") + 4).startsWith(answerStart));
    }

    void uploadsWhileTheEventFolderIsGone_data() {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("renamed away and back") << false;
        QTest::newRow("deleted and restored") << true;
    }
    void uploadsWhileTheEventFolderIsGone() {
        QFETCH(bool, deleted);
        startEvent(false);
        QCOMPARE(upload({.submissionId = "before"}).status, 200);
        const QString aside = folder() + " aside";
        QByteArray backup;
        // The two rows differ in what comes back: a renamed folder returns whole, a restored one
        // holds event.json and the photos but no guest_data.csv, so the server has to write that
        // file anew.
        if (deleted) {
            // Deleted for good; what is restored is a copy made earlier.
            QVERIFY(QDir().mkpath(aside));
            for (const QString& name : {QStringLiteral("event.json"), QStringLiteral("Photos")}) {
                QVERIFY(QDir().rename(joinPath(folder(), name), joinPath(aside, name)));
            }
            QVERIFY(QDir(folder()).removeRecursively());
        } else {
            takeFolderAway(aside);
        }

        const HttpResult gone = upload({.submissionId = "gone"});
        QCOMPARE(gone.status, 500);
        QCOMPARE(gone.body, QByteArray("Upload failed: the event folder is missing"));
        QCOMPARE(m_server->storageProblem(),
                 QStringLiteral("Photos cannot be saved: the event folder is missing"));
        // Nothing made in its place: the real folder can come back.
        QVERIFY(!QFileInfo::exists(folder()));

        putFolderBack(aside);
        // Sent straight after the folder is back, without waiting for a probe: the upload has to
        // find the folder again by itself.
        const HttpResult back = upload({.submissionId = "back"});
        QCOMPARE(back.body, storedBody("back", true, false));
        QCOMPARE(m_server->storageProblem(), QString());
        // Nothing of the upload refused in between shows up, neither its photo nor a record.
        QCOMPARE(photoEntries(), (QStringList{"photo_back.jpg", "photo_back.json",
                                              "photo_before.jpg", "photo_before.json"}));
        // In the restored row this row can only stand in a CSV written after the restore, because
        // the old file was deleted with the folder.
        QVERIFY(csv().contains(",photo_back.jpg,"));
    }

    // Devices keep uploading while the folder comes and goes: the server lives on, nothing is
    // made where the folder was, and every photo answered 200 is in the folder at the end.
    void uploadsWhileTheEventFolderComesAndGoes() {
        startEvent(false);
        const QString aside = folder() + " aside";
        // Four streams of 25 make 100 uploads. Each stream sends its next one when the last is
        // answered, so at most four are under way at a time.
        constexpr int streams = 4;
        constexpr int perStream = 25;
        QStringList stored;
        int answered = 0;
        int otherAnswers = 0;
        bool madeAgain = false;
        std::function<void(int, int)> send = [&](int stream, int index) {
            const QString id = QStringLiteral("s%1-%2").arg(stream).arg(index);
            QNetworkReply* reply =
                post(multipartBody({.eventId = m_event.eventId(),
                                    .submissionId = id,
                                    .photo = jpeg(64 * 1024, char('a' + stream))}),
                     "multipart/form-data; boundary=" + boundary);
            // The reply, the two numbers and the id are copied, since they are gone when send()
            // returns; the counters and send itself are shared by reference.
            connect(reply, &QNetworkReply::finished, this, [&, reply, stream, index, id] {
                const HttpResult result = finish(reply);
                ++answered;
                // Both 200 and 500 are fair answers here, depending on where the folder was.
                // Anything else counts against the server, including the 0 that finish() gives for
                // a dropped connection.
                if (result.status == 200) {
                    stored.append(id);
                } else if (result.status != 500) {
                    ++otherAnswers;
                }
                if (index + 1 < perStream) {
                    send(stream, index + 1);
                }
            });
        };
        for (int stream = 0; stream < streams; ++stream) {
            send(stream, 0);
        }
        bool away = false;
        QTimer toggle;
        connect(&toggle, &QTimer::timeout, this, [&] {
            // The look comes before the rename, because putting the folder back would itself make
            // it exist. Finding one here means the server created a folder in the place of the
            // real one.
            if (away) {
                madeAgain = madeAgain || QFileInfo::exists(folder());
                // A rename that fails leaves the folder away, and the next tick tries again; the
                // same holds for taking it away.
                away = !QDir().rename(aside, folder());
            } else {
                away = QDir().rename(folder(), aside);
            }
        });
        toggle.start(40);
        QVERIFY(QTest::qWaitFor([&] { return answered == streams * perStream; }, 120000));
        toggle.stop();
        if (away) {
            madeAgain = madeAgain || QFileInfo::exists(folder());
            putFolderBack(aside);
        }
        QVERIFY(!madeAgain);
        QCOMPARE(otherAnswers, 0);
        // With no stored photo at all, the loop below would pass without checking anything.
        QVERIFY(!stored.isEmpty());
        for (const QString& id : stored) {
            QVERIFY2(QFile::exists(photos("photo_" + id + ".jpg")), qPrintable(id));
            QVERIFY2(QFile::exists(photos("photo_" + id + ".json")), qPrintable(id));
        }
        QVERIFY(m_server->uploadsInFlight().isEmpty());
        test::ServerTestClient client(m_server->port());
        QCOMPARE(client.get("/health").status, 200);
    }

    // In an event that already holds many photos, with devices uploading at once, an answer
    // that says the CSV is synced finds its row in the CSV at once.
    void syncedAnswersHaveTheirRow() {
        constexpr int streams = 8;
        constexpr int perStream = 30;
        // One device sends all the streams, more at once than a phone would.
        HttpLimits limits;
        limits.maxUploadsPerDevice = streams;
        startEvent(false, {}, limits);
        QDir().mkpath(photos());
        // Written straight to disk, as a record and a photo each, which gives the event 3000
        // guests without 3000 requests. The times run one second apart from a fixed start, so no
        // two records share one.
        for (int i = 0; i < 3000; ++i) {
            const QString id = QStringLiteral("old-%1").arg(i);
            Json record = Json::object();
            record["eventId"] = jsonString(m_event.eventId());
            record["submissionId"] = jsonString(id);
            record["photoFileName"] = jsonString("photo_" + id + ".jpg");
            record["guestName"] = "Guest";
            record["guestMessage"] = "Hi";
            record["deviceId"] = nullptr;
            record["uploadedAt"] =
                jsonString(DateTime::fromMicrosecondsSinceEpoch(
                               qint64(i) * 1'000'000 + 1'700'000'000'000'000, true)
                               .toIsoString());
            test::writeFile(photos("photo_" + id + ".json"), dumpJson(record));
            test::writeFile(photos("photo_" + id + ".jpg"), "jpeg");
        }
        int answered = 0;
        int synced = 0;
        QStringList missing;
        std::function<void(int, int)> send = [&](int stream, int index) {
            const QString id = QStringLiteral("new%1-%2").arg(stream).arg(index);
            QNetworkReply* reply =
                post(multipartBody({.eventId = m_event.eventId(), .submissionId = id}),
                     "multipart/form-data; boundary=" + boundary);
            connect(reply, &QNetworkReply::finished, this, [&, reply, stream, index, id] {
                const HttpResult result = finish(reply);
                ++answered;
                // Only an answer that claims the CSV is synced is held to it. One that says the
                // sync is pending may lack its row at this moment and is checked by the count at
                // the end.
                if (result.body == storedBody(id, true, false)) {
                    ++synced;
                    // Read between the two steps of another upload's replace (Windows swaps the
                    // file under its readers), the backup is one write behind: read it again.
                    bool found = false;
                    // Up to 20 looks with 25 ms between them, so half a second at most. A row
                    // still absent then was not just hidden by a swap.
                    for (int look = 0; look < 20 && !found; ++look) {
                        found = csv().contains(",photo_" + id + ".jpg,");
                        if (!found) {
                            QThread::msleep(25);
                        }
                    }
                    if (!found) {
                        missing.append(id);
                    }
                }
                if (index + 1 < perStream) {
                    send(stream, index + 1);
                }
            });
        };
        for (int stream = 0; stream < streams; ++stream) {
            send(stream, 0);
        }
        QVERIFY(QTest::qWaitFor([&] { return answered == streams * perStream; }, 120000));
        QCOMPARE(missing, QStringList());
        // If no answer had claimed to be synced, the empty list of missing rows would mean
        // nothing.
        QVERIFY(synced > 0);
        // One header, 3000 old rows and 240 new ones make 3241 line ends. The old guests came in
        // as record files and were never uploaded, so their rows show that the CSV is built from
        // the records.
        QCOMPARE(csv().count('\n'), 1 + 3000 + streams * perStream);
    }

    // An upload admitted on its head, whose session changes while its body is on its way: a
    // pause or stop refuses it once the body is in, a refresh cuts its connection; either way
    // nothing is stored.
    void sessionChangesDuringTheBody_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray denied = "HTTP/1.1 403 Forbidden";
        QTest::newRow("paused") << "hold" << denied;
        QTest::newRow("stopped") << "stop" << denied;
        QTest::newRow("refreshed") << "refresh" << QByteArray();
    }
    void sessionChangesDuringTheBody() {
        QFETCH(QString, change);
        QFETCH(QByteArray, expected);
        startEvent(false);
        const QByteArray body =
            multipartBody({.eventId = m_event.eventId(), .photo = jpeg(64 * 1024, 'p')});
        // The head declares the whole body but half of it follows, so the session changes while
        // the server is still waiting for the rest.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
        QVERIFY(socket.waitForConnected(5000));
        QByteArray answer;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
        socket.write("POST /upload?token=" + m_server->session().token()->toUtf8() +
                     "&deviceId=" + m_deviceId.toUtf8() +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                     "boundary=" +
                     boundary + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\n\r\n" + body.left(body.size() / 2));
        // Time for the head and the first half to arrive. That there is no answer yet shows the
        // upload was admitted and not refused at its head.
        QTest::qWait(200);
        QVERIFY(answer.isEmpty());
        if (change == u"hold") {
            m_server->holdEvent();
        } else if (change == u"stop") {
            m_server->stopEventSession();
        } else {
            test::wait(m_server->refresh());
        }
        // After a refresh the server has cut the connection and there may be nothing left to write
        // to. After a pause or stop the second half must go out, because the refusal comes once
        // the body is complete.
        if (socket.state() == QAbstractSocket::ConnectedState) {
            socket.write(body.mid(body.size() / 2));
        }
        // Either end counts: the connection has closed, or the JSON body has begun after the blank
        // line that ends the headers.
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState ||
                                     answer.contains("\r\n\r\n{"),
                                 10000);
        // For the refresh the expected line is empty: the connection ends without a single byte of
        // answer.
        QCOMPARE(answer.left(answer.indexOf("\r\n")), expected);
        if (!expected.isEmpty()) {
            QVERIFY(answer.endsWith(
                R"({"status":"denied","message":"Device connection is not active"})"));
        }
        // Leaves time for a late write, so that the empty folder is not just a matter of looking
        // too early.
        QTest::qWait(200);
        QCOMPARE(photoEntries(), QStringList());
        QVERIFY(m_server->uploadsInFlight().isEmpty());
    }

    // The photo goes to a file of its own as it arrives; a client that goes away in the middle
    // leaves neither that file nor a record.
    void aBodyCutOffMidwayLeavesNothing() {
        startEvent(false);
        // About half of 3 MiB is sent, enough for the photo to be on its way to disk long before
        // the body is complete.
        const QByteArray body =
            multipartBody({.eventId = m_event.eventId(), .photo = jpeg(3 << 20, 'p')});
        QTcpSocket socket;
        QByteArray answer;
        startRawUpload(socket, answer, body, body.size(), body.size() / 2);
        // One entry and no more: the record and the final name must not appear before the whole
        // photo is in.
        QTRY_VERIFY_WITH_TIMEOUT(photoEntries().size() == 1, 10000);
        QVERIFY2(photoEntries().constFirst().endsWith(".part"),
                 qPrintable(photoEntries().join(',')));
        // Drops the connection at once, without the orderly ending that a normal close would
        // attempt.
        socket.abort();
        QTRY_COMPARE_WITH_TIMEOUT(photoEntries(), QStringList(), 10000);
        QVERIFY(answer.isEmpty());
        QVERIFY(m_server->uploadsInFlight().isEmpty());
    }

    // A body that stops short of its declared length is given up once it is too slow; one that
    // runs past it is cut at that length, which leaves the form without its end. Neither stores
    // anything, and a stored upload's answer ends its connection.
    void aBodyOfTheWrongLengthIsRefused_data() {
        QTest::addColumn<int>("lengthChange");
        QTest::addColumn<QByteArray>("expected");
        // The server is promised 100 bytes that never come and has to end the wait by its own
        // clock.
        QTest::newRow("ends early") << 100 << QByteArray("HTTP/1.1 408 Request Timeout");
        QTest::newRow("overruns") << -100 << QByteArray("HTTP/1.1 500 Internal Server Error");
        QTest::newRow("exact") << 0 << QByteArray("HTTP/1.1 200 OK");
    }
    void aBodyOfTheWrongLengthIsRefused() {
        QFETCH(int, lengthChange);
        QFETCH(QByteArray, expected);
        HttpLimits limits;
        // A short grace time and a high minimum rate, 1 MiB per second, make the unfinished body
        // too slow soon enough for the waits below.
        limits.headTimeoutMs = 1000;
        limits.minBodyBytesPerSecond = 1 << 20;
        startEvent(false, {}, limits);
        const QByteArray body =
            multipartBody({.eventId = m_event.eventId(), .photo = jpeg(300 * 1024, 'p')});
        QTcpSocket socket;
        QByteArray answer;
        // All rows send the whole body; the declared length is the one thing that varies.
        startRawUpload(socket, answer, body, body.size() + lengthChange, body.size());
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 15000);
        QCOMPARE(answer.left(answer.indexOf("\r\n")), expected);
        if (lengthChange == 0) {
            QVERIFY(answer.contains("\r\nConnection: close\r\n"));
            QVERIFY(answer.endsWith(storedBody("sub-1", true, false)));
            QCOMPARE(photoEntries(), (QStringList{"photo_sub-1.jpg", "photo_sub-1.json"}));
        } else {
            if (lengthChange < 0) {
                QVERIFY2(answer.contains("Upload failed: ") && answer.contains("closing boundary"),
                         answer.constData());
            }
            // The answer may arrive before the partly written file is gone, so the removal is
            // waited for.
            QTRY_COMPARE_WITH_TIMEOUT(photoEntries(), QStringList(), 5000);
        }
        QVERIFY(m_server->uploadsInFlight().isEmpty());
    }

    // At start, photos left arriving long ago (an earlier run stopped in the middle of them) are
    // removed, before any upload comes; recent ones, which a live upload of another server on the
    // same folder may own, and files of other names are kept.
    void photosLeftArrivingLongAgoAreRemovedAtStart() {
        // Paired by index with the ages below. The first is both old and of the right form and
        // must go; the second has the form but is two minutes old; the other three are old but
        // differ in the middle, the ending or the beginning of the name.
        const QStringList names{
            "incoming_0123456789abcdef0123456789abcdef.part",
            "incoming_fedcba9876543210fedcba9876543210.part", "incoming_notes.part",
            "incoming_0123456789abcdef0123456789abcdef.part.bak", "photo_kept.jpg.part"};
        const QList<int> ageSeconds{3600, 120, 3600, 3600, 3600};
        startEvent(false, {}, {}, [&] {
            QVERIFY(QDir().mkpath(photos()));
            for (int i = 0; i < names.size(); ++i) {
                test::writeFile(photos(names[i]), "half a photo");
                QFile file(photos(names[i]));
                QVERIFY(file.open(QIODevice::ReadWrite));
                // Sets the modification time back. One hour must count as long ago and two minutes
                // as recent, so the limit may lie anywhere between them.
                QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds[i]),
                                         QFileDevice::FileModificationTime));
            }
        });
        // The removal may still be running when startEvent returns. Once the first file is gone, a
        // further 200 ms gives a wrong removal of the others time to show.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(photos(names[0])), 10000);
        QTest::qWait(200);
        // In sorted order, hence the mixed indices: the ".bak" name begins with the digit 0,
        // before "fedc", "notes" and finally "photo".
        QCOMPARE(photoEntries(), (QStringList{names[3], names[1], names[2], names[4]}));
    }

    // A listening server given another event cleans that event's folder as it would at start.
    void anotherEventFolderIsCleanedWhenServed() {
        startEvent(false);
        QTemporaryDir otherLocation;
        const EventModel other = EventFiles::createEvent({.eventDate = DateTime::nowLocal(),
                                                          .eventName = "Ball",
                                                          .saveLocation = otherLocation.path()});
        const QString otherPhotos = joinPath(other.eventFolderPath(), "Photos");
        QVERIFY(QDir().mkpath(otherPhotos));
        const QString leftover =
            joinPath(otherPhotos, "incoming_00112233445566778899aabbccddeeff.part");
        test::writeFile(leftover, "half a photo");
        QFile file(leftover);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
        // Closed before the server is given the folder, because Windows does not normally delete a
        // file that is still open.
        file.close();
        m_server->configureEvent({.eventId = other.eventId(),
                                  .eventName = "Ball",
                                  .eventFolderPath = other.eventFolderPath(),
                                  .isActive = true});
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(leftover), 10000);
    }

    // The host tool serving the same folder beside the application starts while a photo is
    // arriving: the photo is not taken from under the upload.
    void aSecondServerOnTheFolderLeavesLiveUploadsAlone() {
        startEvent(false);
        const QByteArray body =
            multipartBody({.eventId = m_event.eventId(), .photo = jpeg(3 << 20, 'p')});
        QTcpSocket socket;
        QByteArray answer;
        startRawUpload(socket, answer, body, body.size(), body.size() / 2);
        QTRY_COMPARE_WITH_TIMEOUT(photoEntries().size(), 1, 10000);
        // Begins its work on the folder while the photo of the first server lies there half
        // written, which is when its cleaning could do harm.
        LocalEventServer second(0);
        second.configureEvent({.eventId = m_event.eventId(),
                               .eventName = "Gala",
                               .eventFolderPath = m_event.eventFolderPath(),
                               .isActive = true});
        test::wait(second.start());
        // The second server stores a photo of its own meanwhile.
        test::ServerTestClient client(second.port());
        // The second server has a session of its own, so the device must join there with that
        // server's token; the id from startEvent belongs to the first one.
        const QString deviceId = jsonText(jsonMember(
            parseJson(client
                          .get(QStringLiteral("/join?eventId=%1&generation=1&token=%2&v=1")
                                   .arg(m_event.eventId(), *second.session().token()))
                          .body),
            "deviceId"));
        test::TestDeviceSocket device(second.port(), *second.session().token(), deviceId);
        QVERIFY(device.waitConnected());
        QCOMPARE(client
                     .upload(*second.session().token(), deviceId, m_event.eventId(), "Bo", "Hi",
                             jpeg(1024, 'b'))
                     .status,
                 200);
        // The half-written photo has outlived both the start of the second server and an upload it
        // stored in the same folder.
        QCOMPARE(photoEntries().filter(u".part").size(), 1);
        socket.write(body.mid(body.size() / 2));
        QTRY_VERIFY_WITH_TIMEOUT(answer.endsWith(storedBody("sub-1", true, false)), 10000);
        QVERIFY(photoEntries().contains("photo_sub-1.jpg"));
        QVERIFY(photoEntries().contains("photo_sub-1.json"));
        // cleanup knows only m_server, so this one is stopped here, before it goes out of scope.
        test::wait(second.stop());
    }

    // While the bodies being read fill the memory set aside for them, a further upload is left
    // unread and unanswered (its client's TCP waits) and joins go on; it is read and stored once
    // room comes back.
    void uploadsWaitForRoomInMemory() {
        HttpLimits limits;
        // Each body is a little over 60 KiB, so one fits into the 100 KiB and two do not.
        limits.bodyMemoryBudgetBytes = 100 * 1024;
        startEvent(false, {}, limits);
        // Sends the head alone and leaves the body to the test, unlike the member of the same
        // name, which it hides here.
        const auto rawUpload = [&](QTcpSocket& socket, QByteArray& answer, const char* id) {
            const QByteArray body = multipartBody(
                {.eventId = m_event.eventId(), .submissionId = id, .photo = jpeg(60 * 1024, 'p')});
            socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->port()));
            QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
            socket.write("POST /upload?token=" + m_server->session().token()->toUtf8() +
                         "&deviceId=" + m_deviceId.toUtf8() +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                         "boundary=" +
                         boundary + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                         "\r\n\r\n");
            return body;
        };
        QTcpSocket first;
        QByteArray firstAnswer;
        const QByteArray firstBody = rawUpload(first, firstAnswer, "first");
        // A thousand bytes start the first body and keep it unfinished, so it holds its room until
        // the test sends the rest.
        first.write(firstBody.left(1000));
        QTest::qWait(300);
        QTcpSocket second;
        QByteArray secondAnswer;
        const QByteArray secondBody = rawUpload(second, secondAnswer, "second");
        QTest::qWait(300);
        second.write(secondBody);
        QTest::qWait(1000);
        QVERIFY(secondAnswer.isEmpty());
        // The second is neither refused nor cut off; it simply waits.
        QCOMPARE(second.state(), QAbstractSocket::ConnectedState);
        test::ServerTestClient client(m_server->port());
        QCOMPARE(client.get("/health").status, 200);

        // Completing the first body frees its room, and the second, sent in full long ago, goes
        // through without any further act of its client.
        first.write(firstBody.mid(1000));
        QTRY_VERIFY_WITH_TIMEOUT(firstAnswer.endsWith(storedBody("first", true, false)), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(secondAnswer.endsWith(storedBody("second", true, false)), 10000);
        QCOMPARE(photoEntries(), (QStringList{"photo_first.jpg", "photo_first.json",
                                              "photo_second.jpg", "photo_second.json"}));
    }

    // A body that stops coming is answered 408 once it has sent nothing for the stall time, and
    // the room it held goes to an upload waiting for it; nothing of it is kept.
    void aStalledBodyIsEndedAndGivesItsRoomBack_data() {
        QTest::addColumn<int>("sent");
        // With no body byte at all the stall time has to count from the head.
        QTest::newRow("head only") << 0;
        QTest::newRow("part of the body") << 1000;
    }
    void aStalledBodyIsEndedAndGivesItsRoomBack() {
        QFETCH(int, sent);
        HttpLimits limits;
        limits.bodyStallTimeoutMs = 300;
        limits.bodyMemoryBudgetBytes = 100 * 1024;
        startEvent(false, {}, limits);
        // Started before the upload leaves, so the measured time includes the server's whole wait
        // and cannot come out shorter than the 300 ms.
        QElapsedTimer clock;
        clock.start();
        const auto stalled = rawUpload("stalled", sent);
        // Lets the stalled upload take its room first; otherwise the honest one would not have to
        // wait.
        QTest::qWait(50);
        // Needs more room than the stalled one leaves.
        const auto honest = rawUpload("honest", 1 << 30);
        QTRY_VERIFY_WITH_TIMEOUT(!stalled->answer.isEmpty(), 5000);
        QVERIFY2(clock.elapsed() >= 300, QByteArray::number(clock.elapsed()).constData());
        QCOMPARE(statusOf(stalled->answer), QByteArray("HTTP/1.1 408 Request Timeout"));
        QTRY_VERIFY_WITH_TIMEOUT(honest->answer.endsWith(storedBody("honest", true, false)), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(stalled->socket.state(), QAbstractSocket::UnconnectedState, 5000);
        QCOMPARE(photoEntries(), (QStringList{"photo_honest.jpg", "photo_honest.json"}));
        QVERIFY(m_server->uploadsInFlight().isEmpty());
    }

    // Uploads that declare a large body and send almost nothing hold no room they do not use:
    // however many of them there are, a guest's upload beside them is stored at once.
    void anUploadIsStoredBesideManyStalledOnes() {
        HttpLimits limits;
        // All from one test device here; the cap per device has a test of its own.
        limits.maxUploadsPerDevice = 1000;
        startEvent(false, {}, limits);
        std::vector<std::unique_ptr<RawUpload>> stalled;
        // The 200 heads announce 3,000,000,000 bytes in all, while about 200,000 are sent. Each
        // photo stays under the size limit of 15,728,640 bytes, so none is refused for its length.
        for (int i = 0; i < 200; ++i) {
            stalled.push_back(rawUpload(QStringLiteral("stalled-%1").arg(i), 1000, 15'000'000));
        }
        QTest::qWait(300);
        const auto honest = rawUpload("honest", 1 << 30);
        QTRY_VERIFY_WITH_TIMEOUT(honest->answer.endsWith(storedBody("honest", true, false)), 10000);
        for (const auto& upload : stalled) {
            // Still unanswered, so the stalled uploads were under way all the time and the honest
            // one did not profit from their end.
            QVERIFY(upload->answer.isEmpty());
            upload->socket.abort();
        }
        QTRY_COMPARE_WITH_TIMEOUT(photoEntries(),
                                  (QStringList{"photo_honest.jpg", "photo_honest.json"}), 5000);
    }

    // A device has a few uploads in flight at most; one more is refused at its head while the
    // others go on, and another device is not held back.
    void aDeviceHasAFewUploadsInFlightAtMost() {
        startEvent(false);
        // Taken from the default limits, so the test follows when the cap is changed.
        const int cap = HttpLimits().maxUploadsPerDevice;
        std::vector<std::unique_ptr<RawUpload>> inFlight;
        for (int i = 0; i < cap; ++i) {
            inFlight.push_back(rawUpload(QStringLiteral("held-%1").arg(i), 1000));
        }
        // The heads must have reached the server before the further upload is sent, or it might be
        // counted before one of them.
        QTest::qWait(200);
        const HttpResult refused = upload({.submissionId = "one-more"});
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.body, QByteArray("Too many uploads from this device at once"));

        std::unique_ptr<test::TestDeviceSocket> otherSocket;
        const QString other = joinAnotherDevice(otherSocket);
        QVERIFY(!other.isEmpty());
        const auto fromOther = rawUpload("other", 1 << 30, 60 * 1024, other);
        QTRY_VERIFY_WITH_TIMEOUT(fromOther->answer.endsWith(storedBody("other", true, false)),
                                 5000);

        // Once one of them is answered, the device may send again.
        inFlight.front()->socket.write(inFlight.front()->body.mid(1000));
        QTRY_VERIFY_WITH_TIMEOUT(
            inFlight.front()->answer.endsWith(storedBody("held-0", true, false)), 5000);
        // Waits for the connection to end, not just for the answer, so that the finished upload is
        // surely out of the count before the next is sent.
        QTRY_COMPARE_WITH_TIMEOUT(inFlight.front()->socket.state(),
                                  QAbstractSocket::UnconnectedState, 5000);
        // The same id as the one refused above. It is stored as new and not replayed, so the
        // refusal left nothing behind.
        QCOMPARE(upload({.submissionId = "one-more"}).body, storedBody("one-more", true, false));
        // The one that was completed has closed; the rest are still held open, untouched by the
        // refusal.
        for (const auto& upload : inFlight) {
            QCOMPARE(upload->socket.state(), upload == inFlight.front()
                                                 ? QAbstractSocket::UnconnectedState
                                                 : QAbstractSocket::ConnectedState);
        }
    }

    // An upload that waits for room in memory does not wait forever: it is answered 503 and
    // the upload holding the room goes on.
    void anUploadWaitingForRoomIsAnsweredInTime() {
        HttpLimits limits;
        limits.bodyMemoryBudgetBytes = 100 * 1024;
        limits.bodyRoomWaitTimeoutMs = 300;
        startEvent(false, {}, limits);
        const auto first = rawUpload("first", 1000);
        // The first upload has to hold its room before the second asks for some.
        QTest::qWait(100);
        QElapsedTimer clock;
        clock.start();
        const auto second = rawUpload("second", 1 << 30);
        QTRY_VERIFY_WITH_TIMEOUT(!second->answer.isEmpty(), 5000);
        QVERIFY(clock.elapsed() >= 300);
        // The client did nothing wrong and was kept waiting by the server, hence 503 and not the
        // 408 of a stalled body.
        QCOMPARE(statusOf(second->answer), QByteArray("HTTP/1.1 503 Service Unavailable"));
        QVERIFY(second->answer.endsWith("\r\n\r\nServer busy"));
        first->socket.write(first->body.mid(1000));
        QTRY_VERIFY_WITH_TIMEOUT(first->answer.endsWith(storedBody("first", true, false)), 5000);
        QCOMPARE(photoEntries(), (QStringList{"photo_first.jpg", "photo_first.json"}));
    }

    // A body slower than the minimum rate is ended by the clock once the grace time is over,
    // even when no further byte arrives to look at it.
    void aTrickleBelowTheMinimumRateIsEndedOnTheClock() {
        HttpLimits limits;
        // After 500 ms of grace a body needs 10 KiB per second. This one sends 400 bytes in about
        // 300 ms and then stops, far below that.
        limits.headTimeoutMs = 500;
        limits.minBodyBytesPerSecond = 10 * 1024;
        // Far beyond the three seconds allowed below, so an earlier end can only come from the
        // rate and not from the stall clock.
        limits.bodyStallTimeoutMs = 10'000;
        startEvent(false, {}, limits);
        QElapsedTimer clock;
        clock.start();
        const auto trickle = rawUpload("trickle", 100);
        // Sends bytes 100 to 399 in three pieces. Nothing follows, so no arriving data can prompt
        // the server to look at the rate.
        for (int i = 1; i <= 3; ++i) {
            QTest::qWait(100);
            trickle->socket.write(trickle->body.mid(i * 100, 100));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!trickle->answer.isEmpty(), 5000);
        QVERIFY(clock.elapsed() >= 500);
        QVERIFY2(clock.elapsed() < 3000, QByteArray::number(clock.elapsed()).constData());
        QCOMPARE(statusOf(trickle->answer), QByteArray("HTTP/1.1 408 Request Timeout"));
        QTRY_COMPARE_WITH_TIMEOUT(photoEntries(), QStringList(), 5000);
    }

    // A client that closes its sending side once the whole body is out still reads its answer,
    // and the photo is stored.
    void aClientThatClosesItsSendingSideIsAnswered() {
        startEvent(false);
        const auto upload = rawUpload("half-closed", 1 << 30, 3 << 20);
        // Qt has now handed all bytes to the system. Closing the sending side sooner would cut off
        // what was still in the socket's buffer.
        QTRY_COMPARE_WITH_TIMEOUT(upload->socket.bytesToWrite(), 0, 5000);
#ifdef Q_OS_WIN
        QCOMPARE(::shutdown(SOCKET(upload->socket.socketDescriptor()), SD_SEND), 0);
#else
        // Done on the system's own descriptor, because the sending side alone is to close: the
        // socket must still receive the answer.
        QCOMPARE(::shutdown(int(upload->socket.socketDescriptor()), SHUT_WR), 0);
#endif
        QTRY_VERIFY_WITH_TIMEOUT(upload->answer.endsWith(storedBody("half-closed", true, false)),
                                 10000);
        QCOMPARE(photoEntries(), (QStringList{"photo_half-closed.jpg", "photo_half-closed.json"}));
        QCOMPARE(test::readFile(photos("photo_half-closed.jpg")), jpeg(3 << 20));
        QTRY_COMPARE_WITH_TIMEOUT(upload->socket.state(), QAbstractSocket::UnconnectedState, 5000);
    }

#ifdef Q_OS_UNIX
    // A disk that takes only part of a photo: the answer says the photo could not be written, the
    // server reports it until a photo is saved again, and no ".part" file is left behind.
    void aFailedWriteLeavesNoPartFiles() {
        startEvent(false);
        QCOMPARE(upload({.submissionId = "small"}).status, 200);
        // The limit holds for the whole process, the server in it included, so it is lowered for a
        // single upload.
        rlimit before{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &before) == 0);
        // Writing past the limit raises this signal, which ends the process by default. While it
        // is ignored, the write fails with an error that the server can handle.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before;
        // Lets 100 KiB of the 300 KiB photo be written. Only the soft limit is lowered, so it can
        // be raised again without special rights.
        limit.rlim_cur = 100 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limit) == 0);
        const HttpResult result = upload({.submissionId = "big", .photo = jpeg(300 * 1024, 'p')});
        // Put back before the first check, because a failed QCOMPARE leaves the function and the
        // later tests would keep the limit.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        // The guest learns what kind of failure it is, never a path.
        QCOMPARE(result.status, 500);
        QCOMPARE(result.body, QByteArray("Upload failed: the photo could not be written"));
        QCOMPARE(m_server->storageProblem(),
                 QStringLiteral("Photos cannot be saved: the photo could not be written"));
        QCOMPARE(photoEntries(), (QStringList{"photo_small.jpg", "photo_small.json"}));
        // Nothing held back: the same submission goes through once the disk has room.
        QCOMPARE(upload({.submissionId = "big", .photo = jpeg(300 * 1024, 'p')}).body,
                 storedBody("big", true, false));
        // The stored photo clears the report by the time its answer is here, with no wait for a
        // probe.
        QCOMPARE(m_server->storageProblem(), QString());
    }
#endif

    void lockedCsvLeavesTheSyncPending() {
        startEvent(false);
        const QString csvPath = joinPath(m_event.eventFolderPath(), "guest_data.csv");
        QFile::remove(csvPath);
        // A folder where the CSV should be cannot be read or replaced, like a locked file.
        QDir().mkpath(joinPath(csvPath, "locked"));
        const HttpResult result = upload({});
        QCOMPARE(result.status, 200);
        // The photo and its record decide success. A CSV that cannot be written changes the
        // message and `csvSynced`, not the status.
        QCOMPARE(result.body, storedBody("sub-1", false, false));
        QVERIFY(QFile::exists(photos("photo_sub-1.jpg")));
    }

    void aiUploadsAreNeverStored_data() {
        QTest::addColumn<QString>("styleId");
        QTest::addColumn<bool>("aiEnabled");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("unknown style") << "nope" << true << 400 << unknownStyleBody();
        QTest::newRow("gateway id, not a published style")
            << "event:ref-s1" << true << 400 << unknownStyleBody();
        // The style exists, but with AI off for the event it is answered like an unknown one.
        QTest::newRow("switch off") << "s1" << false << 400 << unknownStyleBody();
        // The style is accepted, and the failure comes only then, as this server was given no
        // gateway to generate with.
        QTest::newRow("no gateway") << "s1" << true << 503 << gatewayUnavailableBody();
    }
    void aiUploadsAreNeverStored() {
        QFETCH(QString, styleId);
        QFETCH(bool, aiEnabled);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        const QString prompt = QStringLiteral("Gold");
        // The hash is computed from the same prompt text, so the two agree; a changed prompt has
        // to change both.
        const EventAiStyle style(EventAiStyle::Fields{.id = "s1",
                                                      .name = "Golden",
                                                      .prompt = prompt,
                                                      .gatewayStyleRef = "ref-s1",
                                                      .gatewayPromptHash = aiPromptHash(prompt),
                                                      .gatewayRevision = 1});
        startEvent(false, EventAiSettings(aiEnabled, {style}));
        const HttpResult result = upload({.styleId = styleId});
        QCOMPARE(result.status, status);
        QCOMPARE(result.body, body);
        // A refused AI upload does not fall back to storing the plain photo.
        QCOMPARE(photoEntries(), QStringList());
    }
};

// Sets up an application without a GUI: the tests need an event loop and image encoding but no
// display.
QTEST_GUILESS_MAIN(TestUploadPipeline)
#include "test_upload_pipeline.moc"
