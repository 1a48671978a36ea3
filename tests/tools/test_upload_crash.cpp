/*
 * Loads the host with uploads from twenty simulated devices while something goes wrong, then
 * compares what is on disk with what was answered. One test keeps renaming the event folder, the
 * other kills the host partway through. In both, each device sends its next photo from the handler
 * of its last reply, and photos answered with 200 are kept in a hash by submission id. That hash
 * is the promise the host made, so each photo in it must be found on disk byte for byte. The disk
 * is read after the host has ended, when it can no longer change the files.
 */
#include "base/app_paths.h"
#include "event/event_files.h"
#include "event/guest_records.h"
#include "support/host_process.h"
#include "support/server_test_client.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <vector>

using namespace glimmora;

namespace {

// Twenty devices with ten uploads each make 200 uploads, the total both tests count against.
constexpr int deviceCount = 20;
constexpr int uploadsPerDevice = 10;
const QByteArray boundary = "----crash-test-boundary";

// Builds one text field of the form. The value goes in as it is, so it must not contain the
// boundary. The closing delimiter is not added here but by the code that puts the body together.
QByteArray part(const char* name, const QByteArray& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value + "\r\n";
}

QByteArray randomPhoto() {
    // The size runs from 40960 to 204799 bytes, as bounded() leaves out its upper end. The bytes
    // may start uninitialized because generate fills the whole array. Random content makes photos
    // differ, so a cut or swapped file shows up in the comparison.
    QByteArray photo(40 * 1024 + QRandomGenerator::global()->bounded(160 * 1024),
                     Qt::Uninitialized);
    QRandomGenerator::global()->generate(photo.begin(), photo.end());
    // Begins as a JPEG does: the server takes nothing else for a photo.
    photo.replace(0, 3, "\xff\xd8\xff");
    return photo;
}

// One guest device: joined, holding its socket, uploading its photos one after the other.
struct Device {
    QString deviceId;
    // The unique_ptr lets a Device be moved within the vector while the socket object stays at its
    // address.
    std::unique_ptr<test::TestDeviceSocket> socket;
    // The number of the next upload, raised when one is sent and not when it succeeds, so a failed
    // upload is not repeated.
    int next = 0;
};

} // namespace

class TestUploadCrash : public QObject {
    Q_OBJECT

    QProcess* startHost(const QString& folder, quint16 port, QUrl* link) {
        // The test object owns the process, also when the start fails and the caller gets null. A
        // caller that leaves early through a failed check therefore need not delete it.
        auto* host = new QProcess(this);
        return test::startHost(*host, QStringLiteral(GLIMMORA_HOST_PATH), folder, port, link)
                   ? host
                   : nullptr;
    }

    // Joins every device with the link's query, against loopback, and opens its socket; none
    // when a join is refused.
    std::vector<Device> joinDevices(quint16 port, const QUrl& link) {
        // One client does all the joins in turn, each under its own clientId, from device-0 to
        // device-19.
        test::ServerTestClient client(port);
        const QString token = QUrlQuery(link).queryItemValue("token");
        std::vector<Device> devices(deviceCount);
        for (int i = 0; i < deviceCount; ++i) {
            const test::HttpResult join =
                client.get("/join?" + link.query() + "&clientId=device-" + QString::number(i));
            if (join.status != 200) {
                // The empty vector fails the caller's size check, which is where a refused join
                // becomes a test failure.
                return {};
            }
            devices[i].deviceId = QString::fromStdString(
                Json::parse(join.body.toStdString())["deviceId"].get<std::string>());
            devices[i].socket =
                std::make_unique<test::TestDeviceSocket>(port, token, devices[i].deviceId);
        }
        return devices;
    }

private slots:
    // Devices upload while the event folder is renamed away and back again and again: the host
    // lives on, never makes a folder where the event was, and keeps every photo it answered.
    void theHostOutlivesItsFolderComingAndGoing() {
        QTemporaryDir dir;
        qputenv("APPDATA", dir.filePath("appdata").toUtf8());
        const EventModel event = EventFiles::createEvent(
            {.eventDate = DateTime::nowLocal(), .eventName = "Gala", .saveLocation = dir.path()});
        const QString folder = event.eventFolderPath();
        // A sibling name in the same parent folder, so moving the event away is a plain rename and
        // no copy.
        const QString aside = folder + " aside";
        const quint16 port = test::freePort();
        QUrl link;
        QProcess* host = startHost(folder, port, &link);
        QVERIFY(host);
        const QString token = QUrlQuery(link).queryItemValue("token");
        std::vector<Device> devices = joinDevices(port, link);
        QCOMPARE(int(devices.size()), deviceCount);
        for (Device& device : devices) {
            QVERIFY(device.socket->waitConnected());
        }

        QNetworkAccessManager network;
        QHash<QString, QByteArray> answered;
        int finished = 0;
        int unexpected = 0;
        // A std::function and not auto, because the lambda has to call itself by name from the
        // reply handler. It is captured by reference, as are the counters, so these locals must be
        // alive whenever a reply finishes.
        std::function<void(int)> sendNext = [&](int index) {
            Device& device = devices[index];
            if (device.next >= uploadsPerDevice) {
                return;
            }
            // Device 3 sends d3-u0, then d3-u1, and so on up to d3-u9. The id is unique over the
            // run and comes back in the file name, as in photo_d3-u0.jpg.
            const QString submissionId = QStringLiteral("d%1-u%2").arg(index).arg(device.next++);
            const QByteArray photo = randomPhoto();
            const QByteArray body = part("eventId", event.eventId().toUtf8()) +
                                    part("name", "Guest") + part("message", "Hello") +
                                    part("submissionId", submissionId.toUtf8()) + "--" + boundary +
                                    "\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\n" +
                                    photo + "\r\n--" + boundary + "--\r\n";
            QNetworkRequest request(
                QUrl(QStringLiteral("http://127.0.0.1:%1/upload?token=%2&deviceId=%3")
                         .arg(port)
                         .arg(token, device.deviceId)));
            request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
            QNetworkReply* reply = network.post(request, body);
            // The photo and the id are captured by value, since this handler runs after sendNext
            // has returned and still needs them.
            connect(reply, &QNetworkReply::finished, this, [&, reply, submissionId, photo, index] {
                reply->deleteLater();
                ++finished;
                // A reply without a status, such as a broken connection, reads as 0 and is counted
                // as unexpected below: the host is meant to stay reachable even while its folder
                // is gone.
                const int status =
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (status == 200) {
                    // Status 500 is allowed, as the folder may be away at that moment. Such an
                    // upload is neither retried nor looked for on disk afterwards.
                    answered.insert(submissionId, photo);
                } else if (status != 500) {
                    ++unexpected;
                }
                // The next upload starts whatever became of this one, so each device gets through
                // its ten and the total is reached.
                sendNext(index);
            });
        };
        for (int i = 0; i < deviceCount; ++i) {
            sendNext(i);
        }
        bool away = false;
        bool madeAgain = false;
        QTimer toggle;
        connect(&toggle, &QTimer::timeout, this, [&] {
            if (away) {
                // Looked at before the rename, while nothing should stand at the event's path;
                // afterwards the folder is there in any case. The flag stays set once raised, so
                // one sighting in the whole run is enough to fail.
                madeAgain = madeAgain || QFileInfo::exists(folder);
                // The flag follows the result of the rename. If the rename fails, away keeps its
                // value and the next tick tries the same move again.
                away = !QDir().rename(aside, folder);
            } else {
                away = QDir().rename(folder, aside);
            }
        });
        toggle.start(50);
        QVERIFY(
            QTest::qWaitFor([&] { return finished == deviceCount * uploadsPerDevice; }, 180000));
        toggle.stop();
        // The run may end with the folder moved away. It has to be back before the photos are read
        // from its usual path.
        if (away) {
            madeAgain = madeAgain || QFileInfo::exists(folder);
            QVERIFY(QDir().rename(aside, folder));
        }
        QVERIFY(!madeAgain);
        QCOMPARE(unexpected, 0);
        // Checked before the host is stopped, so an earlier crash cannot pass for the requested
        // end.
        QCOMPARE(host->state(), QProcess::Running);
        QCOMPARE(test::ServerTestClient(port).get("/health").status, 200);
        test::stopHost(*host);
        QVERIFY(host->waitForFinished(10000));
        QCOMPARE(host->exitCode(), 0);
        const QString photos = joinPath(folder, "Photos");
        for (auto it = answered.constBegin(); it != answered.constEnd(); ++it) {
            QCOMPARE(test::readFile(joinPath(photos, "photo_" + it.key() + ".jpg")), it.value());
        }
    }

    void everyAnsweredUploadSurvivesAKill() {
#ifdef Q_OS_WIN
        QSKIP("Needs SIGKILL.");
#endif
        QTemporaryDir dir;
        qputenv("APPDATA", dir.filePath("appdata").toUtf8());
        const EventModel event = EventFiles::createEvent(
            {.eventDate = DateTime::nowLocal(), .eventName = "Gala", .saveLocation = dir.path()});
        const quint16 port = test::freePort();
        QUrl link;
        QProcess* host = startHost(event.eventFolderPath(), port, &link);
        QVERIFY(host);
        const QUrlQuery linkQuery(link);
        const QString token = linkQuery.queryItemValue("token");

        // Only the link's query is used, against loopback.
        std::vector<Device> devices = joinDevices(port, link);
        QCOMPARE(int(devices.size()), deviceCount);
        for (Device& device : devices) {
            QVERIFY(device.socket->waitConnected());
        }

        QNetworkAccessManager network;
        QHash<QString, QByteArray> answered; // submission id -> photo
        int finished = 0;
        bool killed = false;
        std::function<void(int)> sendNext = [&](int index) {
            Device& device = devices[index];
            // Without the check for killed, each broken reply would start another upload to a host
            // that is no longer there.
            if (killed || device.next >= uploadsPerDevice) {
                return;
            }
            const QString submissionId = QStringLiteral("d%1-u%2").arg(index).arg(device.next++);
            const QByteArray photo = randomPhoto();
            const QByteArray body = part("eventId", event.eventId().toUtf8()) +
                                    part("name", "Guest") + part("message", "Hello") +
                                    part("submissionId", submissionId.toUtf8()) + "--" + boundary +
                                    "\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\n" +
                                    photo + "\r\n--" + boundary + "--\r\n";
            QNetworkRequest request(
                QUrl(QStringLiteral("http://127.0.0.1:%1/upload?token=%2&deviceId=%3")
                         .arg(port)
                         .arg(token, device.deviceId)));
            request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
            QNetworkReply* reply = network.post(request, body);
            connect(reply, &QNetworkReply::finished, this, [&, reply, submissionId, photo, index] {
                reply->deleteLater();
                ++finished;
                // Unlike in the test above, other results are not judged: a connection cut by the
                // kill is expected here.
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
                    answered.insert(submissionId, photo);
                }
                sendNext(index);
            });
        };
        for (int i = 0; i < deviceCount; ++i) {
            sendNext(i);
        }
        // Killed in the middle of the run, with uploads in flight.
        QVERIFY(QTest::qWaitFor([&] { return answered.size() >= 80; }, 120000));
        // At least 80 of the 200 uploads are answered by now. No event is handled between this
        // line and the next, so no reply handler can run before the flag is set.
        host->kill();
        killed = true;
        QVERIFY(host->waitForFinished(10000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Replies are children of the network manager until deleteLater removes them. With
                // uploads left unsent after the kill, the count cannot reach 200, and the wait
                // ends when no reply is left.
                return finished == deviceCount * uploadsPerDevice ||
                       network.findChildren<QNetworkReply*>().isEmpty();
            },
            30000));
        // Shows that the kill did cut the run short. Had all 200 been answered, the test would say
        // nothing about interrupted uploads.
        QVERIFY(answered.size() < deviceCount * uploadsPerDevice);

        // Restarted, the event still reads and serves.
        QProcess* again = startHost(event.eventFolderPath(), test::freePort(), &link);
        // The second start has a port of its own and overwrites the link, which is why the health
        // check takes its port from there.
        QVERIFY(again);
        QCOMPARE(test::ServerTestClient(link.port()).get("/health").status, 200);
        test::stopHost(*again);
        QVERIFY(again->waitForFinished(10000));

        // Brings the CSV in line with the photo metadata before it is read. The restarted host has
        // ended, so it does not write the file at the same time.
        QVERIFY(GuestRecords::syncGuestDataFromMetadata(event.eventFolderPath()));
        QCOMPARE(EventFiles::loadEvent(event.eventFolderPath()).eventId(), event.eventId());
        const QString photos = joinPath(event.eventFolderPath(), "Photos");
        const QString csv =
            QString::fromUtf8(test::readFile(joinPath(event.eventFolderPath(), "guest_data.csv")));
        for (auto it = answered.constBegin(); it != answered.constEnd(); ++it) {
            const QString fileName = "photo_" + it.key() + ".jpg";
            // Exactly one row for each answered photo: 0 would be a lost row, 2 a row added again
            // by the restart or the sync. The commas make the whole field match.
            QCOMPARE(csv.count("," + fileName + ","), 1);
            QCOMPARE(test::readFile(joinPath(photos, fileName)), it.value());
        }
        // Unfinished files must not have been listed as photos.
        QVERIFY(!csv.contains(".part"));
        // Taken from the folder and not from the answered uploads, because a photo may have been
        // stored just before the kill without its answer getting out.
        const QStringList complete = QDir(photos).entryList({"*.jpg"}, QDir::Files);
        QCOMPARE(GuestRecords::countEventPhotos(event.eventFolderPath()), int(complete.size()));
        // The header accounts for the one line subtracted: 95 records stand in a file with 96 line
        // breaks. This works because the names and messages sent here contain none.
        QCOMPARE(GuestRecords::loadGuestExportRecords(event.eventFolderPath()).size(),
                 csv.count('\n') - 1);
    }
};

// Network replies, sockets and timers need an event loop but no window, so the guiless main is
// enough.
QTEST_GUILESS_MAIN(TestUploadCrash)
#include "test_upload_crash.moc"
