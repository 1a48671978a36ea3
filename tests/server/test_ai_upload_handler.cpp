/*
 * Posts multipart uploads to a LocalEventServer on loopback and checks how it turns a guest's
 * photo into a gateway request and the gateway's answer into JSON for the device. init() starts
 * the gateway fixture, startEvent() builds the event, server and connected devices, post() sends
 * an upload without waiting, and finish() waits for its answer. Gateway behaviour and credentials
 * are shared state that a test changes around startEvent(), as each case needs. cleanup() then
 * closes the devices, the server and the gateway in that order.
 */
#include "ai/ai_digests.h"
#include "ai/ai_template_library.h"
#include "base/app_paths.h"
#include "event/event_files.h"
#include "server/ai_generation_slots.h"
#include "server/ai_upload_handler.h"
#include "server/local_event_server.h"
#include "server/upload_pipeline.h"
#include "support/dev_gateway_fixture.h"
#include "support/heif_fixtures.h"
#include "support/server_test_client.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace glimmora;
using Mode = DevGatewayMisbehaviour::Mode;

namespace {

// The parts and the request's Content-Type header must name the same boundary, so both take it
// from here. It must not occur in the bytes of a photo, or the body would be split there.
const QByteArray boundary = "----upload-test-boundary";

// One flat colour at 40 x 30 gives a tiny JPEG. The size matters: answersWithTheGeneratedPicture()
// expects a picture of 40 x 30 back.
QByteArray samplePhoto() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 220));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return jpeg;
}

// Starts with the delimiter and ends with a line break, so that parts can be put one after
// another. The closing delimiter is left to aiUpload().
QByteArray textPart(const char* name, const QString& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value.toUtf8() + "\r\n";
}

QByteArray aiUpload(const QString& eventId, const QString& submissionId, const QString& styleId,
                    const QByteArray& photo) {
    return textPart("eventId", eventId) + textPart("name", "Ann") + textPart("message", "Hello") +
           textPart("submissionId", submissionId) + textPart("styleId", styleId) + "--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"p.jpg\"\r\n"
           "Content-Type: image/jpeg\r\n\r\n" +
           photo + "\r\n--" + boundary + "--\r\n";
}

Json parsed(const QByteArray& body) {
    return Json::parse(body.toStdString());
}

// Lists the members in the order in which the JSON iterates them. The expected lists are not
// alphabetical, so comparing with them checks the order of the answer's members as well as their
// names.
QStringList keysOf(const Json& json) {
    QStringList keys;
    for (const auto& [key, value] : json.items()) {
        keys.append(QString::fromStdString(key));
    }
    return keys;
}

QString textOf(const Json& json, const char* key) {
    return jsonText(jsonMember(json, key));
}

} // namespace

class TestAiUploadHandler : public QObject {
    Q_OBJECT

    QTemporaryDir m_appData;
    // startEvent() replaces the folder, which deletes the previous one. By then cleanup() has
    // stopped the server that used it.
    std::unique_ptr<QTemporaryDir> m_dir;
    test::DevGatewayFixture m_fixture;
    // Shared with the server, so clearing the credential or its key here before startEvent()
    // decides what the server gets to see.
    std::shared_ptr<test::FixedCredentialProvider> m_credentials;
    std::unique_ptr<LocalEventServer> m_server;
    // Runs parallel to m_deviceIds: entry i of both belongs to the same joined device, and post()
    // picks a device by that index.
    std::vector<std::unique_ptr<test::TestDeviceSocket>> m_devices;
    QStringList m_deviceIds;
    QNetworkAccessManager m_network;
    EventModel m_event;

    // An event offering the unedited "astronaut" template as style "s1", with `devices` devices
    // joined and connected.
    void startEvent(int devices = 1, HttpLimits limits = {}) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_event = EventFiles::createEvent({.collectPhoneNumber = false,
                                           .eventDate = DateTime::nowLocal(),
                                           .eventName = "Gala",
                                           .saveLocation = m_dir->path()});
        const EventAiStyle style(EventAiStyle::Fields{.id = "s1",
                                                      .name = "Astronaut",
                                                      .prompt = AiTemplateLibraryPrompt(),
                                                      .templateId = QStringLiteral("astronaut")});
        // Port 0 lets the system choose a free port, so m_server->port() is read after start() has
        // finished.
        m_server = std::make_unique<LocalEventServer>(0, limits);
        m_server->configureAiGateway(m_fixture.client(), m_credentials);
        m_server->configureEvent({.eventId = m_event.eventId(),
                                  .eventName = "Gala",
                                  .clientName = "Acme",
                                  .eventFolderPath = m_event.eventFolderPath(),
                                  .isActive = true,
                                  .ai = EventAiSettings(true, {style})});
        // Style "s1" must map to the template's own id, because the gateway is sent "astronaut"
        // and not the event's style id.
        QCOMPARE(m_server->session().gatewayStyleIds().value("s1"), QStringLiteral("astronaut"));
        test::wait(m_server->start());
        test::ServerTestClient client(m_server->port());
        for (int i = 0; i < devices; ++i) {
            // The id in the join answer is needed twice: the device's socket connects under it,
            // and post() names it in the upload's query.
            const QByteArray join =
                client
                    .get(QStringLiteral("/join?eventId=%1&generation=1&token=%2&v=1")
                             .arg(m_event.eventId(), *m_server->session().token()))
                    .body;
            m_deviceIds.append(textOf(parsed(join), "deviceId"));
            m_devices.push_back(std::make_unique<test::TestDeviceSocket>(
                m_server->port(), *m_server->session().token(), m_deviceIds.last()));
            // Waiting here means that a test's uploads come from devices that are already
            // connected.
            QVERIFY(m_devices.back()->waitConnected());
        }
    }

    static QString AiTemplateLibraryPrompt();

    // Returns as soon as the request is under way, so that a test can have several uploads open at
    // once. The reply is then to be handed to finish(), which reads it and disposes of it.
    QNetworkReply* post(const QString& submissionId, const QString& styleId = "s1", int device = 0,
                        const QByteArray& photo = samplePhoto()) {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/upload?token=%2&deviceId=%3")
                     .arg(m_server->port())
                     .arg(*m_server->session().token(), m_deviceIds[device])));
        request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
        return m_network.post(request, aiUpload(m_event.eventId(), submissionId, styleId, photo));
    }

    static test::HttpResult finish(QNetworkReply* reply) {
        // A reply that is already finished will not emit finished() again, and waiting for that
        // signal would hang the test.
        if (!reply->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        test::HttpResult result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                reply->readAll(),
                                reply->rawHeader("Content-Type"),
                                {}};
        // Deletion is put off to the event loop, so the reply is still valid in this function, but
        // a caller must not use it after finish() returns.
        reply->deleteLater();
        return result;
    }

    bool photosFolderIsEmpty() const {
        // Hidden files count too, so a leftover whose name starts with a dot is noticed. A Photos
        // folder that does not exist also counts as empty.
        return QDir(joinPath(m_event.eventFolderPath(), "Photos"))
            .entryList(QDir::Files | QDir::Hidden)
            .isEmpty();
    }

private slots:
    void initTestCase() { qputenv("APPDATA", m_appData.path().toUtf8()); }
    // The gateway is started before each test and dropped after it, which is why tests can compare
    // plain totals such as 3 requests or 0 connections.
    void init() {
        QVERIFY(m_fixture.start());
        m_credentials = test::DevGatewayFixture::credentials();
    }
    // The server stops before the gateway goes, since it may still be talking to it. There is no
    // server to stop when a test ends before startEvent() has made one.
    void cleanup() {
        m_devices.clear();
        m_deviceIds.clear();
        if (m_server) {
            test::wait(m_server->stop());
        }
        m_server.reset();
        m_fixture.gateway.reset();
    }

    void answersWithTheGeneratedPicture() {
        startEvent();
        const test::HttpResult result = finish(post("sub-1"));
        QCOMPARE(result.status, 200);
        const Json answer = parsed(result.body);
        QCOMPARE(keysOf(answer), (QStringList{"status", "generationId", "imageBase64",
                                              "resultAvailable", "message"}));
        QCOMPARE(textOf(answer, "status"), QStringLiteral("ai_generation_complete"));
        QCOMPARE(textOf(answer, "generationId"), stableAiGenerationId(m_event.eventId(), "sub-1"));
        QVERIFY(answer["resultAvailable"] == Json(true));
        QCOMPARE(textOf(answer, "message"), QStringLiteral("AI generation completed on Windows."));
        QImage picture;
        QVERIFY(
            picture.loadFromData(QByteArray::fromBase64(textOf(answer, "imageBase64").toLatin1())));
        QCOMPARE(picture.size(), QSize(40, 30));
        QVERIFY(photosFolderIsEmpty());

        // The gateway heard the template's id, this PC and the account key.
        const QByteArray sent = m_fixture.gateway->lastRequest("/generate")->body;
        QVERIFY(sent.contains("name=\"styleId\"\r\n\r\nastronaut\r\n"));
        QVERIFY(sent.contains("name=\"deviceIdentifier\"\r\n\r\npc-test\r\n"));
    }

    // The gateway takes JPEG: an iPhone's HEIC reaches it as the JPEG of the same picture.
    void aHeicPhotoReachesTheGatewayAsJpeg() {
        startEvent();
        QImage picture(240, 180, QImage::Format_RGB32);
        picture.fill(QColor(30, 140, 220));
        const QByteArray heic = test::heicFromPicture(picture);
        QVERIFY(!heic.isEmpty());
        // The upload claims to be image/jpeg while its bytes are HEIC, so the declared type alone
        // would not lead to a conversion.
        const test::HttpResult result = finish(post("sub-heic", "s1", 0, heic));
        QCOMPARE(result.status, 200);
        QImage answer;
        QVERIFY(answer.loadFromData(
            QByteArray::fromBase64(textOf(parsed(result.body), "imageBase64").toLatin1())));
        QCOMPARE(answer.size(), QSize(240, 180));

        const QByteArray sent = m_fixture.gateway->lastRequest("/generate")->body;
        const QByteArray head = "Content-Type: image/jpeg\r\n\r\n";
        // A missing header makes indexOf() return -1, so start becomes 28 - 1 = 27, which the next
        // check refuses because it is below the header's 28 bytes.
        const qsizetype start = sent.indexOf(head) + head.size();
        QVERIFY(start >= head.size());
        // FF D8 FF is how a JPEG begins. Together with the next check it shows that the photo was
        // converted and that the HEIC was not sent along.
        QCOMPARE(sent.mid(start, 3), QByteArray("\xff\xd8\xff"));
        QVERIFY(!sent.contains(heic.left(32)));
        QVERIFY(photosFolderIsEmpty());
    }

    void aRepeatedSubmissionIsTheGatewaysDuplicate() {
        startEvent();
        QCOMPARE(finish(post("sub 1")).status, 200);
        // The two submission ids are spelled differently, "sub 1" and "sub_1", yet the second is a
        // duplicate: both stand for one generation at the gateway.
        const test::HttpResult repeat = finish(post("sub_1"));
        QCOMPARE(repeat.status, 409);
        const Json answer = parsed(repeat.body);
        QCOMPARE(keysOf(answer), (QStringList{"status", "code", "failureKind", "message",
                                              "generationId", "generationStatus"}));
        QCOMPARE(textOf(answer, "failureKind"), QStringLiteral("duplicate"));
        QCOMPARE(textOf(answer, "generationStatus"), QStringLiteral("completed"));
        QCOMPARE(textOf(answer, "generationId"), stableAiGenerationId(m_event.eventId(), "sub_1"));
    }

    void gatewayFailures_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("gatewayStatus");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failureKind");
        QTest::addColumn<QStringList>("keys");
        // The "code" member is present just when the gateway gave a code, so the rows with an
        // empty code expect a list without it.
        const QStringList withCode{"status", "code", "failureKind", "message", "generationId"};
        const QStringList withoutCode{"status", "failureKind", "message", "generationId"};
        // A JSON error keeps the gateway's status: 502, 403 and 503 reach the device unchanged. A
        // dropped connection has no status and becomes 502, and so does the HTML page, although it
        // came with 504.
        QTest::newRow("provider") << int(Mode::Status) << 502 << "PROVIDER_DOWN" << 502
                                  << "provider" << withCode;
        QTest::newRow("rejected key") << int(Mode::Status) << 403 << "AI_LICENSE_INVALID" << 403
                                      << "credentialRejected" << withCode;
        QTest::newRow("busy without code")
            << int(Mode::Status) << 503 << "" << 503 << "server" << withoutCode;
        QTest::newRow("dropped connection")
            << int(Mode::Drop) << 0 << "" << 502 << "network" << withoutCode;
        QTest::newRow("HTML page")
            << int(Mode::Html) << 504 << "" << 502 << "invalidResponse" << withoutCode;
    }
    void gatewayFailures() {
        QFETCH(int, mode);
        QFETCH(int, gatewayStatus);
        QFETCH(QString, code);
        QFETCH(int, status);
        QFETCH(QString, failureKind);
        QFETCH(QStringList, keys);
        startEvent();
        m_fixture.gateway->setMisbehaviour(
            {.mode = Mode(mode), .status = gatewayStatus, .code = code, .error = "Gateway says"});
        const test::HttpResult result = finish(post("sub-1"));
        QCOMPARE(result.status, status);
        const Json answer = parsed(result.body);
        QCOMPARE(keysOf(answer), keys);
        QCOMPARE(textOf(answer, "status"), QStringLiteral("error"));
        QCOMPARE(textOf(answer, "failureKind"), failureKind);
        if (!code.isEmpty()) {
            QCOMPARE(textOf(answer, "code"), code);
        }
        QVERIFY(photosFolderIsEmpty());
    }

    void withoutACredential() {
        // Must come before startEvent(), so that the server starts with no credential at all. The
        // upload is then refused with 409 and without a failureKind, before a connection to the
        // gateway is opened.
        m_credentials->credential.reset();
        startEvent();
        const test::HttpResult result = finish(post("sub-1"));
        QCOMPARE(result.status, 409);
        const Json answer = parsed(result.body);
        QCOMPARE(keysOf(answer), (QStringList{"status", "code", "message"}));
        QCOMPARE(textOf(answer, "code"), QStringLiteral("AI_GATEWAY_CREDENTIAL_UNAVAILABLE"));
        QCOMPARE(textOf(answer, "message"), AiUploadHandler::credentialUnavailableMessage);
        QCOMPARE(m_fixture.gateway->connectionCount(), 0);
    }

    // Here a credential exists but lacks its key. That is answered as a failed generation, 502
    // with a failureKind, unlike the 409 for no credential, and still without a connection to the
    // gateway.
    void aCredentialWithoutKeyNeverReachesTheGateway() {
        m_credentials->credential->accountKey.reset();
        startEvent();
        const test::HttpResult result = finish(post("sub-1"));
        QCOMPARE(result.status, 502);
        QCOMPARE(textOf(parsed(result.body), "failureKind"),
                 QStringLiteral("credentialUnavailable"));
        QCOMPARE(m_fixture.gateway->connectionCount(), 0);
    }

    void devicesWaitSideBySideWhileTheServerAnswersOthers() {
        startEvent(3);
        m_fixture.gateway->setMisbehaviour({.delayMs = 2500});
        QElapsedTimer clock;
        clock.start();
        QList<QNetworkReply*> uploads;
        for (int device = 0; device < 3; ++device) {
            uploads.append(post(QStringLiteral("sub-%1").arg(device), "s1", device));
        }
        // Were the generations run one after another, the third request would arrive after about 5
        // seconds, with the first upload long finished, and the check below would fail.
        QVERIFY(QTest::qWaitFor([&] { return m_fixture.gateway->requestCount("/generate") == 3; },
                                30000));
        // Every generation is now waiting on the gateway; the server still answers at once.
        test::ServerTestClient other(m_server->port());
        QCOMPARE(other.get("/health").status, 200);
        // Checked after /health has answered, so that answer cannot have waited for one of the
        // generations.
        for (QNetworkReply* upload : uploads) {
            QVERIFY(!upload->isFinished());
        }
        for (QNetworkReply* upload : uploads) {
            QCOMPARE(finish(upload).status, 200);
        }
        QVERIFY(photosFolderIsEmpty());
    }

    // Each generation holds its photo, and then its picture, for as long as the gateway takes:
    // beyond the server's or the device's share, an AI upload is answered busy at once, and the
    // place comes back with the answer.
    void generationsInFlightAreCapped_data() {
        QTest::addColumn<QList<int>>("uploadsPerDevice");
        QTest::newRow("one device") << QList<int>{AiGenerationSlots::maxPerDevice + 1};
        // Fills the server's share exactly and then adds one device with a single upload. This
        // needs maxInFlight to be a multiple of maxPerDevice: with 8 and 2, four devices would
        // send 2 each and a fifth would send the ninth.
        QList<int> many(AiGenerationSlots::maxInFlight / AiGenerationSlots::maxPerDevice,
                        AiGenerationSlots::maxPerDevice);
        many.append(1);
        QTest::newRow("in all") << many;
    }
    void generationsInFlightAreCapped() {
        QFETCH(QList<int>, uploadsPerDevice);
        startEvent(int(uploadsPerDevice.size()));
        m_fixture.gateway->setMisbehaviour({.delayMs = 3000});
        // A network client of its own for each upload: one client sends at most six at once.
        std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
        QList<QNetworkReply*> uploads;
        for (int device = 0; device < uploadsPerDevice.size(); ++device) {
            for (int i = 0; i < uploadsPerDevice[device]; ++i) {
                clients.push_back(std::make_unique<QNetworkAccessManager>());
                QNetworkRequest request(
                    QUrl(QStringLiteral("http://127.0.0.1:%1/upload?token=%2&deviceId=%3")
                             .arg(m_server->port())
                             .arg(*m_server->session().token(), m_deviceIds[device])));
                request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
                uploads.append(clients.back()->post(
                    request,
                    aiUpload(m_event.eventId(), QStringLiteral("d%1-%2").arg(device).arg(i), "s1",
                             samplePhoto())));
            }
        }
        QList<QNetworkReply*> busy;
        // Which upload is refused depends on the order of arrival, so the finished ones are
        // counted anew on each try. The gateway's 3 seconds keep the accepted ones open meanwhile.
        QVERIFY(QTest::qWaitFor(
            [&] {
                busy.clear();
                for (QNetworkReply* upload : uploads) {
                    if (upload->isFinished()) {
                        busy.append(upload);
                    }
                }
                return busy.size() == 1;
            },
            20000));
        const test::HttpResult refused = finish(busy.first());
        QCOMPARE(refused.status, 503);
        QCOMPARE(refused.body, QByteArray("Server busy"));
        // finish() has already scheduled this reply for deletion, so the loops below must not meet
        // it again.
        uploads.removeOne(busy.first());
        for (QNetworkReply* upload : uploads) {
            QVERIFY(!upload->isFinished());
        }
        for (QNetworkReply* upload : uploads) {
            QCOMPARE(finish(upload).status, 200);
        }
        QCOMPARE(m_server->uploads().aiGenerations().inFlight(), 0);
        m_fixture.gateway->setMisbehaviour({});
        QCOMPARE(finish(post("after")).status, 200);
        QVERIFY(photosFolderIsEmpty());
    }

    // An AI photo is held in memory until its answer is sent, and counts as such against the
    // room of the bodies being read: an upload that does not fit beside it waits for the answer.
    void anAiPhotoHoldsItsRoomUntilAnswered() {
        HttpLimits limits;
        // The AI upload takes more than 360 of these 400 KiB. Less than 40 KiB is left beside it,
        // below the 64 KiB set for a streamed body.
        limits.bodyMemoryBudgetBytes = 400 * 1024;
        limits.streamedBodyMemoryBytes = 64 * 1024;
        startEvent(1, limits);
        m_fixture.gateway->setMisbehaviour({.delayMs = 1500});
        // A JPEG decoder stops at the picture's end; what follows only takes room.
        const QByteArray large = samplePhoto() + QByteArray(360 * 1024, '\0');
        QNetworkAccessManager other;
        QNetworkReply* ai = post("ai", "s1", 0, large);
        // Once the gateway has the request, the photo has been read in full and is being held, so
        // the second upload meets a budget already in use.
        QVERIFY(QTest::qWaitFor([&] { return m_fixture.gateway->requestCount("/generate") == 1; },
                                20000));
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/upload?token=%2&deviceId=%3")
                     .arg(m_server->port())
                     .arg(*m_server->session().token(), m_deviceIds[0])));
        request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
        QNetworkReply* plain =
            other.post(request, aiUpload(m_event.eventId(), "plain", "", samplePhoto()));
        const test::HttpResult stored = finish(plain);
        QCOMPARE(stored.status, 200);
        // The ordinary upload was answered after the AI upload, which shows that it waited for the
        // room.
        QVERIFY(ai->isFinished());
        QCOMPARE(finish(ai).status, 200);
    }

    // A gateway may send the picture in base64url; devices always get standard base64 with its
    // padding.
    void thePictureReachesDevicesInStandardBase64_data() {
        QTest::addColumn<int>("encoding");
        QTest::newRow("standard") << int(QByteArray::Base64Encoding);
        QTest::newRow("url-safe") << int(QByteArray::Base64UrlEncoding);
        QTest::newRow("url-safe without padding")
            << int(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    }
    void thePictureReachesDevicesInStandardBase64() {
        QFETCH(int, encoding);
        startEvent();
        // Bytes whose base64 holds both characters the alphabets differ in, and padding.
        const QByteArray picture = samplePhoto() + QByteArray("\xfb\xff\xbf\xfe", 4);
        const QByteArray sent = picture.toBase64(QByteArray::Base64Options(encoding));
        m_fixture.gateway->setMisbehaviour(
            {.mode = Mode::RawBody,
             .status = 200,
             .body = R"({"ok":true,"imageBase64":")" + sent + R"("})"});
        const test::HttpResult result = finish(post("sub-1"));
        QCOMPARE(result.status, 200);
        // Compares the text and not the decoded bytes, since decoding would accept missing
        // padding.
        QCOMPARE(textOf(parsed(result.body), "imageBase64").toLatin1(), picture.toBase64());
    }
};

QString TestAiUploadHandler::AiTemplateLibraryPrompt() {
    // Taking the prompt from the library keeps the style an unedited copy of the template when the
    // library's text changes.
    return AiTemplateLibrary::findTemplate(QStringLiteral("astronaut"))->prompt;
}

// A core application is enough, since QImage and the network classes need no window system.
QTEST_GUILESS_MAIN(TestAiUploadHandler)
#include "test_ai_upload_handler.moc"
