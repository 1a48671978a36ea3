/*
 * Runs the event export against real folders on disk and checks what it leaves there: a copy of
 * the guest CSV, the original photos and the rendered display photos. Each test builds an event
 * under a temporary folder, adds guests to it, runs EventExportService towards a second folder
 * that plays the USB stick, then compares files, progress calls and errors. The event, the
 * destination and the temporary folder are members set up afresh by init(), and the helpers read
 * them at the time of the call, so an event has to be made before guests are added to it. A few
 * tests need no export and check name rules, the notice text or the picture decoder directly.
 */
#include "base/app_error.h"
#include "base/app_paths.h"
#include "design/picture_decoder.h"
#include "event/display_photo_cache.h"
#include "event/event_files.h"
#include "event/photo_moderation.h"
#include "export/display_photo_renderer.h"
#include "export/event_export_plan.h"
#include "export/event_export_service.h"
#include "support/design_fixtures.h"
#include "support/heif_fixtures.h"
#include "support/picture_comparison.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

namespace {

using Progress = QList<QPair<int, int>>;

// Takes the middle of the photo area, well away from its edges, so one pixel is enough to tell
// which guest's photo was drawn. The coordinates fit only the default frameless layout of 1000 ×
// 1600.
QColor centreOfPhoto(const QImage& display) {
    // The frameless photo square spans (0, 300)–(1000, 1300).
    return display.pixelColor(500, 800);
}

// Nine characters that Windows does not allow in file names. folderNames expects one underscore
// for each.
QString reservedCharacters() {
    return QStringLiteral("<>:\"/\\|?*");
}

} // namespace

// Qt Test calls init() before each test and before each data row, so rows of one test do not see
// each other's files. Only m_appData lives on from test to test.
class TestEventExportService : public QObject {
    Q_OBJECT

    QTemporaryDir m_appData;
    // Holds both the event and the destination. Replacing it in init() deletes the previous test's
    // tree.
    QTemporaryDir m_dir;
    // The folder an export is written into. The export makes its own subfolder here, which is what
    // exportFolder() returns.
    QString m_destination;
    // The event the helpers work on. Calling makeEvent() again points addPhoto(), eventFolder()
    // and exportFolder() at the new one, and guests of the earlier event stay behind in its
    // folder.
    EventModel m_event;

    QString eventFolder() const { return m_event.eventFolderPath(); }
    // Asks the service for the path instead of joining it here, so the tests follow its naming;
    // the literal name is checked once, in exportsCsvOriginalsAndDisplayPhotos.
    QString exportFolder() const {
        return EventExportService::exportFolderPath(m_destination, m_event.eventName());
    }

    // Events go under "events" and exports under "usb", so a check on the destination never sees
    // the event's own files.
    void makeEvent(const QString& name, const EventDesign& design = EventDesign()) {
        m_event = EventFiles::createEvent({.design = design,
                                           .eventDate = DateTime::nowLocal(),
                                           .eventName = name,
                                           .saveLocation = joinPath(m_dir.path(), "events")});
    }

    // Derives the name and message from the id, so a test can rebuild the expected CSV row or
    // render from the id alone: "a" gives "Guest a" and "Message a". Without a file name the photo
    // is stored as photo_<id>.jpg even though its bytes are PNG. The upload time, not the order of
    // the calls, decides the order of the records.
    void addPhoto(const QString& id, const QString& uploadedAt, QColor colour,
                  const QString& fileName = {}) {
        addGuest(eventFolder(),
                 {.id = id,
                  .name = "Guest " + id,
                  .message = "Message " + id,
                  .uploadedAt = uploadedAt,
                  .photoFileName = fileName,
                  .photo = encode(bandedPhoto(90, 60, colour, colour, colour), "png")});
    }

    // Waits for the export to end and returns the progress calls in order. An AppError from the
    // export passes through, and the list is then lost, so a test that needs both collects
    // progress itself.
    Progress runExport(EventExportService& service) {
        Progress progress;
        wait(service.exportEvent(m_destination, m_event, [&](int done, int total) {
            progress.append({done, total});
        }));
        return progress;
    }

private slots:
    // In a POSIX zone string the sign is reversed, so "GLM-1" is one hour ahead of UTC. That makes
    // the CSV times the same on any machine: 10:00:01Z is written as 11:00:01.
    void initTestCase() { test::setLocalTimeZone("GLM-1"); }

    void init() {
        // Must come first, because the destination and the event are both placed under this path.
        m_dir = QTemporaryDir();
        // Keeps whatever the code looks up under APPDATA away from the profile of the user running
        // the tests.
        qputenv("APPDATA", m_appData.path().toUtf8());
        m_destination = joinPath(m_dir.path(), "usb");
        QDir().mkpath(m_destination);
        // The default event, with a default design. Tests that need a frame or a mask replace it
        // with their own.
        makeEvent("Spring Gala");
    }

    void exportsCsvOriginalsAndDisplayPhotos() {
        // Added as b, a, c on purpose: the row "1,photo_a.jpg" below can only come out if records
        // are ordered by upload time.
        addPhoto("b", "2026-03-07T10:00:02.000Z", Qt::red);
        addPhoto("a", "2026-03-07T10:00:01.000Z", Qt::blue);
        addPhoto("c", "2026-03-07T10:00:03.000Z", Qt::green);
        EventExportService service;
        const Progress progress = runExport(service);

        // One call before any photo is done, then one after each, so three photos give four calls.
        QCOMPARE(progress, Progress({{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
        QVERIFY(!service.isExporting());
        QCOMPARE(QFileInfo(exportFolder()).fileName(), "Spring Gala - Export");
        const QString csv = QString::fromUtf8(readFile(joinPath(exportFolder(), "guest_data.csv")));
        QCOMPARE(csv, QString::fromUtf8(readFile(joinPath(eventFolder(), "guest_data.csv"))));
        QVERIFY(csv.contains("1,photo_a.jpg,Guest a,Message a"));
        for (const QString id : {"a", "b", "c"}) {
            const QString name = "photo_" + id + ".jpg";
            // The PNG bytes behind the ".jpg" name have to arrive unchanged; an original is
            // copied, not encoded again.
            QCOMPARE(readFile(joinPath(exportFolder(), "Original Photos", name)),
                     readFile(joinPath(photosFolder(eventFolder()), name)));
            const QImage display(
                joinPath(exportFolder(), "Display Photos", "photo_" + id + ".png"));
            QCOMPARE(display.size(), QSize(1000, 1600));
            QVERIFY(display.hasAlphaChannel());
            // The photo starts at y = 300, so this point lies above it, where the display photo
            // stays transparent.
            QCOMPARE(qAlpha(display.pixel(500, 100)), 0);
        }
        QVERIFY(test::colorsNear(
            centreOfPhoto(QImage(joinPath(exportFolder(), "Display Photos", "photo_c.png"))),
            Qt::green));
    }

    // What a keepsake leaves in the display cache for the event's design as it is now.
    void cacheDisplayPhoto(const QString& id) {
        // The export finds an entry only if it computes the same key, so the design, photo name,
        // guest name and message here must match what addPhoto() stored. Call it before changing
        // the design or the photo when the change is meant to cause a miss. It is declared among
        // the slots, but Qt Test does not run it as a test because it takes a parameter.
        const DisplayPhotoCache cache(eventFolder());
        const QString name = "photo_" + id + ".jpg";
        const GuestExportRecord record{name, "Guest " + id, "Message " + id, {}};
        cache.store(cache.keyFor(DisplayPhotoCache::designFingerprint(m_event.design()), name,
                                 record.guestName, record.guestMessage),
                    DisplayPhotoRenderer::render(
                        m_event, joinPath(photosFolder(eventFolder()), name), record));
    }

    // Gives an empty array when the file was not exported, which the hidden row of
    // reusesTheDisplayCache relies on.
    QByteArray displayPhoto(const QString& id) const {
        return readFile(joinPath(exportFolder(), "Display Photos", "photo_" + id + ".png"));
    }

    // Copied, not drawn again, when design, photo and texts match: the same bytes either way.
    void reusesTheDisplayCache_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("reused");
        // Only a and b are put in the cache, so two is the most that can be reused. It also shows
        // that the first export stores nothing itself, or c would be reused as well.
        QTest::newRow("nothing changed") << "" << 2;
        QTest::newRow("the design") << "design" << 0;
        QTest::newRow("the frame's pixels") << "frame" << 0;
        // Rewriting photo b makes only its own entry miss; a is still taken from the cache.
        QTest::newRow("a photo") << "photo" << 1;
        // The entry for b is still there, but a hidden photo is neither reused nor rendered, which
        // leaves a.
        QTest::newRow("a hidden photo") << "hidden" << 1;
    }
    void reusesTheDisplayCache() {
        QFETCH(QString, change);
        QFETCH(int, reused);
        const QString frame = joinPath(m_dir.path(), "frame.png");
        writeFile(frame, encode(holeFrame(QSize(1200, 1200), "Circle", Qt::magenta), "png"));
        EventDesign::Fields fields;
        fields.framePath = frame;
        makeEvent("Cached Gala", EventDesign(fields));
        addPhoto("a", "2026-03-07T10:00:01.000Z", Qt::red);
        addPhoto("b", "2026-03-07T10:00:02.000Z", Qt::blue);
        addPhoto("c", "2026-03-07T10:00:03.000Z", Qt::green);
        EventExportService service;
        // Run while the cache is still empty, so all three photos are rendered and "a" can serve
        // as the reference for the copied bytes later.
        const EventExportResult cold =
            wait(service.exportEvent(m_destination, m_event, [](int, int) {}));
        QCOMPARE(cold.rendered, 3);
        QCOMPARE(cold.reused, 0);
        const QByteArray freshA = displayPhoto("a");
        cacheDisplayPhoto("a");
        cacheDisplayPhoto("b");

        if (change == "design") {
            fields.nameYAdjustment = 4;
            // Only the event in memory changes. The entries were stored under the fingerprint of
            // the old design, so none of them match.
            m_event = m_event.copyWith({.design = EventDesign(fields)});
        } else if (change == "frame") {
            // The path and the size of the frame stay the same and only its colour differs, so a
            // fingerprint made from the path alone would wrongly reuse both entries.
            writeFile(frame, encode(holeFrame(QSize(1200, 1200), "Circle", Qt::cyan), "png"));
        } else if (change == "photo") {
            writeFile(joinPath(photosFolder(eventFolder()), "photo_b.jpg"),
                      encode(bandedPhoto(91, 60, Qt::yellow, Qt::yellow, Qt::yellow), "png"));
        } else if (change == "hidden") {
            PhotoModerationState moderation;
            moderation.hidden = {"photo_b.jpg"};
            PhotoModeration::write(eventFolder(), moderation);
        }
        // Removes the first export's files, so that whatever is compared below was written by the
        // second run.
        QDir(exportFolder()).removeRecursively();
        const EventExportResult warm =
            wait(service.exportEvent(m_destination, m_event, [](int, int) {}));
        QCOMPARE(warm.reused, reused);
        // With nothing hidden, rendered and reused add up to 3: two reused leaves one rendered.
        // With b hidden they add up to 2: a is reused and c is rendered.
        QCOMPARE(warm.rendered, (change == "hidden" ? 2 : 3) - reused);
        if (change.isEmpty()) {
            QCOMPARE(displayPhoto("a"), freshA);
        }
        // Whatever was taken from the cache is what a fresh render makes.
        for (const QString id : {"a", "b", "c"}) {
            if (change == "hidden" && id == "b") {
                QVERIFY(displayPhoto(id).isEmpty());
                continue;
            }
            const QString name = "photo_" + id + ".jpg";
            // Rendered from m_event as it is after the change, so a stale picture taken from the
            // cache would differ here.
            QCOMPARE(displayPhoto(id), DisplayPhotoRenderer::render(
                                           m_event, joinPath(photosFolder(eventFolder()), name),
                                           {name, "Guest " + id, "Message " + id, {}}));
        }
    }

    void hiddenPhotosGetNoDisplayPhoto_data() {
        QTest::addColumn<QByteArray>("moderation");
        QTest::addColumn<QStringList>("displayed");
        // Approval is required and only c is approved, yet a is still displayed: the export goes
        // by the hidden list alone. "photo_gone.jpg" matches no guest and has to be ignored.
        QTest::newRow("hidden and approved")
            << QByteArray(
                   R"({"hidden": ["photo_b.jpg", "photo_gone.jpg"], "approved": ["photo_c.jpg"],
                             "approvalRequired": true})")
            << QStringList{"photo_a.png", "photo_c.png"};
        // Damaged: nothing is hidden.
        QTest::newRow("damaged") << QByteArray(R"({"hidden": ["photo_b.jpg")")
                                 << QStringList{"photo_a.png", "photo_b.png", "photo_c.png"};
    }

    // The export still holds everything guests sent: originals and rows of hidden photos too.
    void hiddenPhotosGetNoDisplayPhoto() {
        QFETCH(QByteArray, moderation);
        QFETCH(QStringList, displayed);
        addPhoto("a", "2026-03-07T10:00:01.000Z", Qt::blue);
        addPhoto("b", "2026-03-07T10:00:02.000Z", Qt::red);
        addPhoto("c", "2026-03-07T10:00:03.000Z", Qt::green);
        // Written as raw bytes instead of through PhotoModeration::write, because the damaged row
        // is not something that call could produce.
        writeFile(joinPath(eventFolder(), PhotoModeration::fileName), moderation);
        EventExportService service;
        const Progress progress = runExport(service);

        // A hidden photo still counts as a step, so the total is the number of records and not the
        // number of display photos.
        QCOMPARE(progress.last(), qMakePair(3, 3));
        // QDir lists entries by name unless told otherwise, so the expected lists are in name
        // order.
        QCOMPARE(QDir(joinPath(exportFolder(), "Display Photos")).entryList(QDir::Files),
                 displayed);
        QCOMPARE(QDir(joinPath(exportFolder(), "Original Photos")).entryList(QDir::Files),
                 (QStringList{"photo_a.jpg", "photo_b.jpg", "photo_c.jpg"}));
        const QString csv = QString::fromUtf8(readFile(joinPath(exportFolder(), "guest_data.csv")));
        for (const QString id : {"a", "b", "c"}) {
            QVERIFY2(csv.contains(",photo_" + id + ".jpg,Guest " + id + ",Message " + id),
                     qPrintable(csv));
        }
    }

    // Exported before the photo was hidden, then again into the same place.
    void aHiddenPhotosEarlierDisplayPhotoGoes() {
        addPhoto("a", "2026-03-07T10:00:01.000Z", Qt::blue);
        addPhoto("b", "2026-03-07T10:00:02.000Z", Qt::red);
        EventExportService service;
        runExport(service);
        const QString displays = joinPath(exportFolder(), "Display Photos");
        QCOMPARE(QDir(displays).entryList(QDir::Files),
                 (QStringList{"photo_a.png", "photo_b.png"}));

        PhotoModerationState moderation;
        moderation.hidden = {"photo_b.jpg"};
        PhotoModeration::write(eventFolder(), moderation);
        // The second run has to delete photo_b.png left by the first; merely not drawing it would
        // leave the hidden photo on the stick. Files the export did not make are kept, as
        // runningAgainReplacesAndKeepsOtherFiles checks.
        runExport(service);
        QCOMPARE(QDir(displays).entryList(QDir::Files), QStringList{"photo_a.png"});
        QCOMPARE(QDir(joinPath(exportFolder(), "Original Photos")).entryList(QDir::Files),
                 (QStringList{"photo_a.jpg", "photo_b.jpg"}));
    }

    // The copy is of the rebuilt CSV, so a spreadsheet opening it shows guest formulas as text.
    void exportedCsvGuardsGuestFormulas() {
        addGuest(eventFolder(),
                 {.id = "f",
                  .name = "=1+1",
                  .message = "@SUM(A1)",
                  .uploadedAt = "2026-03-07T10:00:01.000Z",
                  .photo = encode(bandedPhoto(90, 60, Qt::red, Qt::red, Qt::red), "png")});
        EventExportService service;
        runExport(service);
        // Both "=" and "@" at the start of a field get an apostrophe in front. The time is one
        // hour later than the upload time because of the zone set in initTestCase().
        QVERIFY(QString::fromUtf8(readFile(joinPath(exportFolder(), "guest_data.csv")))
                    .contains("\n1,photo_f.jpg,'=1+1,'@SUM(A1),2026-03-07,11:00:01\n"));
    }

    // The threads and the memory budget change how many photos render at once, never what is
    // written or in which order; a budget below one photo's still renders, one at a time.
    void manyPhotosKeepTheirRecordsAndOrder_data() {
        QTest::addColumn<int>("threads");
        QTest::addColumn<qint64>("budget");
        // Zero threads means the test leaves the service's own thread count alone.
        QTest::newRow("defaults") << 0 << EventExportService::defaultRenderMemoryBudget;
        QTest::newRow("16 threads") << 16 << EventExportService::defaultRenderMemoryBudget;
        // One byte is less than any render needs. The export must still let one photo through at a
        // time instead of waiting for room that never comes.
        QTest::newRow("16 threads, budget below one photo") << 16 << qint64(1);
        QTest::newRow("budget for a couple of photos") << 16 << qint64(80) * 1024 * 1024;
    }
    void manyPhotosKeepTheirRecordsAndOrder() {
        QFETCH(int, threads);
        QFETCH(qint64, budget);
        // More photos than renders run ahead, each in its own colour.
        const int count = 14;
        // The seconds are padded to two digits, so the upload times run from 00 to 13 in the order
        // of the ids 100 to 113. The hues are about 25 degrees apart, for example 0, 25 and 51 for
        // the first three.
        for (int i = 0; i < count; ++i) {
            addPhoto(QString::number(100 + i),
                     QString("2026-03-07T10:00:%1.000Z").arg(i, 2, 10, QChar('0')),
                     QColor::fromHsv(i * 360 / count, 255, 255));
        }
        EventExportService service;
        if (threads > 0) {
            service.setRenderThreadCount(threads);
        }
        service.setRenderMemoryBudget(budget);
        const Progress progress = runExport(service);
        // Renders may finish in any order, but progress has to count 0, 1, 2 up to 14 without gaps
        // or repeats, hence 15 calls.
        QCOMPARE(progress.size(), count + 1);
        for (int i = 0; i <= count; ++i) {
            QCOMPARE(progress.at(i), qMakePair(i, count));
        }
        // The colour ties a file to its record: if two renders were swapped between threads, the
        // name and the hue would no longer agree.
        for (int i = 0; i < count; ++i) {
            const QImage display(joinPath(exportFolder(), "Display Photos",
                                          "photo_" + QString::number(100 + i) + ".png"));
            QVERIFY(test::colorsNear(centreOfPhoto(display),
                                     QColor::fromHsv(i * 360 / count, 255, 255)));
        }
    }

    // The guest CSV is rebuilt before anything is written to the destination, so a CSV that cannot
    // be read back stops the export with nothing half done.
    void refusesWhileTheCsvCannotBeWritten() {
        addPhoto("a", "2026-03-07T10:00:01.000Z", Qt::red);
        // Text that is not UTF-8 cannot be read back, as when a spreadsheet holds the file.
        writeFile(joinPath(eventFolder(), "guest_data.csv"), "S.No,photo\n\xff\xfe\xfd\n");
        EventExportService service;
        try {
            runExport(service);
            QFAIL("the export went ahead");
        } catch (const AppError& error) {
            QCOMPARE(error.kind(), ErrorKind::FileSystem);
            QCOMPARE(error.text(), "guest_data.csv is locked. Close it in Excel or another "
                                   "program, then retry Export Event.");
        }
        // Not even the export folder may exist after the refusal.
        QVERIFY(QDir(m_destination).isEmpty());
        // A failed export has to clear the running state too, or the retry the message asks for
        // would be refused.
        QVERIFY(!service.isExporting());
    }

    void zeroRecordsStillMakeTheFolders() {
        EventExportService service;
        // With no photos the opening call is also the last one, so progress is a single 0 of 0.
        QCOMPARE(runExport(service), Progress({{0, 0}}));
        QVERIFY(QFileInfo(joinPath(exportFolder(), "Original Photos")).isDir());
        QVERIFY(QFileInfo(joinPath(exportFolder(), "Display Photos")).isDir());
        QCOMPARE(readFile(joinPath(exportFolder(), "guest_data.csv")),
                 QByteArray("S.No,photo,name,message,date,time\n"));
    }

    void laterRecordWinsASharedDisplayName() {
        // Both names lose their extension and become IMG_1.png among the display photos, while the
        // originals keep separate names. The later upload, blue, must win however the renders are
        // spread over threads.
        addPhoto("1", "2026-03-07T10:00:01.000Z", Qt::red, "IMG_1.jpg");
        addPhoto("2", "2026-03-07T10:00:02.000Z", Qt::blue, "IMG_1.png");
        EventExportService service;
        // Two records give three progress calls: the shared name does not merge them into one
        // step.
        QCOMPARE(runExport(service).size(), 3);
        QCOMPARE(QDir(joinPath(exportFolder(), "Display Photos")).entryList(QDir::Files),
                 QStringList({"IMG_1.png"}));
        QVERIFY(test::colorsNear(
            centreOfPhoto(QImage(joinPath(exportFolder(), "Display Photos", "IMG_1.png"))),
            Qt::blue));
    }

    void runningAgainReplacesAndKeepsOtherFiles() {
        addPhoto("a", "2026-03-07T10:00:01.000Z", Qt::red);
        EventExportService service;
        runExport(service);
        const QString stray = joinPath(exportFolder(), "Display Photos", "notes.txt");
        writeFile(stray, "keep me");
        // Makes the exported original differ from the event's photo, so the comparison below
        // passes only if the second run overwrites it.
        writeFile(joinPath(exportFolder(), "Original Photos", "photo_a.jpg"), "stale");
        runExport(service);
        QCOMPARE(readFile(stray), QByteArray("keep me"));
        QCOMPARE(readFile(joinPath(exportFolder(), "Original Photos", "photo_a.jpg")),
                 readFile(joinPath(photosFolder(eventFolder()), "photo_a.jpg")));
    }

    // The frame and mask decoded once for the whole export give every photo exactly the
    // picture it gets rendered on its own.
    void designPicturesAreSharedByEveryPhoto() {
        const QString frame = joinPath(m_dir.path(), "frame.png");
        writeFile(frame,
                  encode(holeFrame(QSize(1100, 1000), "Circle", QColor(90, 40, 140)), "png"));
        const QString mask = joinPath(m_dir.path(), "mask.png");
        writeFile(mask, encode(starMask(), "png"));
        EventDesign::Fields design;
        design.selectedShape = QStringLiteral("Custom Shape");
        design.customShapePath = mask;
        design.framePath = frame;
        makeEvent("Framed", EventDesign(design));
        const int count = 5;
        for (int i = 0; i < count; ++i) {
            addPhoto(QString::number(i), QString("2026-03-07T10:00:0%1.000Z").arg(i),
                     QColor::fromHsv(i * 60, 255, 255));
        }
        EventExportService service;
        // More than one thread, so that several photos can use the shared frame and mask at the
        // same time.
        service.setRenderThreadCount(4);
        runExport(service);
        for (int i = 0; i < count; ++i) {
            const QString name = "photo_" + QString::number(i);
            const QImage exported(joinPath(exportFolder(), "Display Photos", name + ".png"));
            QImage alone;
            // This call gets no shared pictures from the export, so it has to decode the frame and
            // the mask for itself.
            alone.loadFromData(DisplayPhotoRenderer::render(
                m_event, joinPath(photosFolder(eventFolder()), name + ".jpg"),
                {.photoFileName = name + ".jpg",
                 .guestName = "Guest " + QString::number(i),
                 .guestMessage = "Message " + QString::number(i)}));
            QCOMPARE(exported.size(), QSize(1600, 1560));
            // Compares every pixel exactly, without the tolerance of colorsNear(), since sharing
            // the decoded pictures may not change the result at all.
            QVERIFY2(exported == alone, qPrintable(name));
        }
    }

    // As when each photo decoded it: the first photo's original is copied, then the export
    // stops with the decoder's error.
    void undecodableFrameStopsAtTheFirstPhoto() {
        const QString frame = joinPath(m_dir.path(), "frame.png");
        writeFile(frame, "not a picture");
        EventDesign::Fields design;
        design.framePath = frame;
        makeEvent("Broken Frame", EventDesign(design));
        addPhoto("a", "2026-03-07T10:00:01.000Z", Qt::red);
        addPhoto("b", "2026-03-07T10:00:02.000Z", Qt::green);
        EventExportService service;
        // Collected here and not through runExport(), whose list would be lost when the export
        // throws.
        Progress progress;
        try {
            wait(service.exportEvent(m_destination, m_event, [&](int done, int total) {
                progress.append({done, total});
            }));
            QFAIL("the export went ahead");
        } catch (const AppError& error) {
            QVERIFY2(error.text().startsWith("Exception: Invalid image data"), error.what());
        }
        // Only the opening call was made: the first photo never counted as done, even though its
        // original had already been copied.
        QCOMPARE(progress, Progress({{0, 2}}));
        QVERIFY(QFileInfo::exists(joinPath(exportFolder(), "Original Photos", "photo_a.jpg")));
        QVERIFY(QDir(joinPath(exportFolder(), "Display Photos")).isEmpty());
    }

    // Guests' files that are no picture, or broken ones, among good photos: every original is
    // copied, every good photo drawn, and the result names the one that could not be.
    void anUndecodablePhotoIsNamedAndTheExportGoesOn_data() {
        QTest::addColumn<QByteArray>("photo");
        const QByteArray jpeg = encode(bandedPhoto(90, 60, Qt::red, Qt::red, Qt::red), "jpg");
        const QByteArray heic = heicFromPicture(bandedPhoto(90, 60, Qt::red, Qt::red, Qt::red));
        // Without this, a failed HEIC encoding would turn the truncated row into a second empty
        // one.
        QVERIFY(!heic.isEmpty());
        QTest::newRow("text") << QByteArray("Dear hosts, thank you!\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated HEIC") << heic.left(heic.size() / 2);
        // The length is given because the literal holds zero bytes, which would otherwise end it:
        // 4 + 8 + 4 + 8 = 24, the same as the size 0x18 in its first four bytes. The literal is
        // split after \x18 because the "f" that follows is a hex digit and would be read as part
        // of the escape.
        QTest::newRow("fake HEIC") << QByteArray("\0\0\0\x18"
                                                 "ftypheic\0\0\0\0mif1heic",
                                                 24) +
                                          QByteArray(500, 'x');
        // Keeps the two bytes that mark the start of a JPEG, so the data looks like one until it
        // is decoded.
        QTest::newRow("broken JPEG") << jpeg.left(2) + QByteArray(500, '\x55');
        // A small file that claims 16384 × 16384 pixels, which is 1 GiB at four bytes a pixel. It
        // must end up as an undrawn photo like the others.
        QTest::newRow("HEIC bomb") << withDeclaredSize(heic, QSize(16384, 16384));
    }
    void anUndecodablePhotoIsNamedAndTheExportGoesOn() {
        QFETCH(QByteArray, photo);
        addPhoto("a", "2026-03-07T10:00:01.000Z", Qt::red);
        addGuest(eventFolder(),
                 {.id = "b", .uploadedAt = "2026-03-07T10:00:02.000Z", .photo = photo});
        addPhoto("c", "2026-03-07T10:00:03.000Z", Qt::green);
        EventExportService service;
        Progress progress;
        const EventExportResult result =
            wait(service.exportEvent(m_destination, m_event, [&](int done, int total) {
                progress.append({done, total});
            }));
        // The photo that could not be drawn still counts as a step, so progress reaches the full
        // total.
        QCOMPARE(progress, Progress({{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
        // A photo that fails does not make the export throw, unlike a broken frame, so a caller
        // has to look at the result to learn of it.
        QVERIFY(!result.complete());
        QCOMPARE(result.undrawn.size(), 1);
        QCOMPARE(result.undrawn.first().photoFileName, QStringLiteral("photo_b.jpg"));
        QVERIFY2(!result.undrawn.first().error.isEmpty(), "no reason");
        for (const QString id : {"a", "b", "c"}) {
            const QString name = "photo_" + id + ".jpg";
            QCOMPARE(readFile(joinPath(exportFolder(), "Original Photos", name)),
                     readFile(joinPath(photosFolder(eventFolder()), name)));
        }
        QVERIFY(QFileInfo::exists(joinPath(exportFolder(), "Display Photos", "photo_a.png")));
        QVERIFY(!QFileInfo::exists(joinPath(exportFolder(), "Display Photos", "photo_b.png")));
        QVERIFY(test::colorsNear(
            centreOfPhoto(QImage(joinPath(exportFolder(), "Display Photos", "photo_c.png"))),
            Qt::green));
        QVERIFY(!service.isExporting());
    }

    void theUndrawnNoticeNamesThePhotos_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("notice");
        // One photo takes the singular and a list without "and".
        QTest::newRow("one") << 1 << "Export finished, but 1 photo could not be drawn: p0.jpg";
        QTest::newRow("two") << 2
                             << "Export finished, but 2 photos could not be drawn: p0.jpg, p1.jpg";
        QTest::newRow("more than are named")
            << 4
            << "Export finished, but 4 photos could not be drawn: p0.jpg, p1.jpg, p2.jpg and "
               "1 more";
    }
    void theUndrawnNoticeNamesThePhotos() {
        QFETCH(int, count);
        QFETCH(QString, notice);
        EventExportResult result;
        for (int i = 0; i < count; ++i) {
            result.undrawn.append({QStringLiteral("p%1.jpg").arg(i), QStringLiteral("broken")});
        }
        // The argument limits how many names are listed. With four undrawn photos, three are named
        // and the remainder is counted: 4 - 3 = 1 more.
        QCOMPARE(result.undrawnNotice(3), notice);
    }

    void oneExportAtATime() {
        addPhoto("a", "2026-03-07T10:00:01.000Z", Qt::red);
        EventExportService service;
        // Not waited for yet, so the second call below meets an export that is still running. The
        // empty callback shows that progress is optional.
        auto first = service.exportEvent(m_destination, m_event, {});
        // The service counts as exporting as soon as the call returns, before anything waits for
        // the result.
        QVERIFY(service.isExporting());
        try {
            wait(service.exportEvent(m_destination, m_event, {}));
            QFAIL("a second export started");
        } catch (const AppError& error) {
            QCOMPARE(error.kind(), ErrorKind::State);
        }
        // The refused call must leave the first export undisturbed: it still finishes, clears the
        // running state and writes its photo.
        wait(std::move(first));
        QVERIFY(!service.isExporting());
        QVERIFY(QFileInfo::exists(joinPath(exportFolder(), "Display Photos", "photo_a.png")));
    }

    void missingCsvDestinationFails() {
        addPhoto("a", "2026-03-07T10:00:01.000Z", Qt::red);
        // A file where the export folder should go.
        writeFile(exportFolder(), "in the way");
        EventExportService service;
        // The folder cannot be created where a plain file has the same name, and the failure has
        // to reach the caller as an AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, runExport(service));
    }

    void folderNames_data() {
        QTest::addColumn<QString>("eventName");
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "Spring Gala"
                               << "Spring Gala";
        // The slash and the colon each become an underscore, and the dot at the end is dropped.
        QTest::newRow("reserved characters") << "A/B: Party."
                                             << "A_B_ Party";
        QTest::newRow("all reserved") << reservedCharacters() << "_________";
        // Spaces at the start go as well, so only "Gala" is left.
        QTest::newRow("trailing dots and spaces") << " Gala . . "
                                                  << "Gala";
        // Nothing remains after trimming, so a fixed name stands in; otherwise the folder name
        // would be empty.
        QTest::newRow("dots and spaces only") << ". . ."
                                              << "Event";
        QTest::newRow("empty") << ""
                               << "Event";
    }
    void folderNames() {
        QFETCH(QString, eventName);
        // Tests the cleaned name alone, without the " - Export" that exportFolderPath() adds.
        QTEST(EventExportService::exportFolderName(eventName), "folder");
    }

    void displayNames_data() {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("base");
        QTest::newRow("jpg") << "photo_abc.jpg"
                             << "photo_abc";
        QTest::newRow("last extension only") << "a.b.jpeg"
                                             << "a.b";
        QTest::newRow("no extension") << "IMG"
                                      << "IMG";
        // A dot with nothing after it is not an extension, so the name stays whole.
        QTest::newRow("ends with a dot") << "IMG."
                                         << "IMG.";
        // Cutting at this dot would leave an empty base, so a name that is only an extension is
        // kept.
        QTest::newRow("all extension") << ".jpg"
                                       << ".jpg";
    }
    void displayNames() {
        QFETCH(QString, photo);
        QTEST(EventExportPlan::displayPhotoBaseName(photo), "base");
    }

    void largePhotosDecodeJustBigEnoughAndUpright() {
        // 2400 × 1200 stored, turned by the camera: upright it is 1200 × 2400, and covering a
        // 500 square needs 500 × 1000 of it.
        QImage stored(2400, 1200, QImage::Format_RGB32);
        stored.fill(Qt::blue);
        // The painter is a temporary, so it has finished with the image by the end of this
        // statement, before the image is encoded.
        QPainter(&stored).fillRect(0, 0, 2400, 600, Qt::red);
        // Orientation 6 means the picture is shown turned 90 degrees clockwise. The upright short
        // side of 1200 shrinks by 2.4 to 500, and the long side from 2400 to 1000. For a 700
        // square the factor would be only about 1.7, which is below two, so no reduction is made.
        const QImage upright = PictureDecoder::decodeToCover(jpegWithOrientation(stored, 6), 500);
        QCOMPARE(upright.size(), QSize(500, 1000));
        // The red top half has become the right half, so x = 400 of 500 is red and x = 100 is
        // blue.
        QVERIFY(test::colorsNear(upright.pixelColor(400, 500), Qt::red));
        QVERIFY(test::colorsNear(upright.pixelColor(100, 500), Qt::blue));
        // Not twice the size needed: decoded whole.
        QCOMPARE(PictureDecoder::decodeToCover(jpegWithOrientation(stored, 6), 700).size(),
                 QSize(1200, 2400));
    }

    // An iPhone's HEIC, stored under the upload's ".jpg" name, renders as its JPEG would; its
    // original leaves the bytes the guest sent.
    void heicPhotosRenderAsTheirJpegWould_data() {
        QTest::addColumn<int>("orientation");
        QTest::newRow("upright") << 1;
        QTest::newRow("turned") << 6;
    }
    void heicPhotosRenderAsTheirJpegWould() {
        QFETCH(int, orientation);
        QImage stored = scenePhoto(1200, 900);
        // A yellow patch in one corner makes a wrong turn or a mirrored picture show up in the
        // comparison.
        QPainter(&stored).fillRect(0, 0, 240, 180, QColor(255, 255, 0));
        const QByteArray heic =
            orientation == 1 ? heicFromPicture(stored) : turnedHeic(stored, orientation);
        QVERIFY(!heic.isEmpty());
        // Neither guest has a name or a message, so the two display photos can differ only in the
        // photo itself.
        addGuest(eventFolder(),
                 {.id = "heic", .uploadedAt = "2026-03-07T10:00:01.000Z", .photo = heic});
        addGuest(eventFolder(), {.id = "jpeg",
                                 .uploadedAt = "2026-03-07T10:00:02.000Z",
                                 .photo = jpegWithOrientation(stored, orientation)});
        EventExportService service;
        runExport(service);

        QCOMPARE(readFile(joinPath(exportFolder(), "Original Photos", "photo_heic.jpg")), heic);
        const QImage fromHeic(joinPath(exportFolder(), "Display Photos", "photo_heic.png"));
        const QImage fromJpeg(joinPath(exportFolder(), "Display Photos", "photo_jpeg.png"));
        QVERIFY(!fromHeic.isNull());
        // HEIC and JPEG lose different details, so the pictures are compared with a tolerance and
        // not byte by byte. An empty string means they are close enough.
        const QString failure = lossyDifferenceFailure(fromHeic, fromJpeg);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void photosComeOutUpright() {
        // Stored 80 × 40 with its top half red; the camera was turned, so it shows 40 × 80.
        QImage stored(80, 40, QImage::Format_RGB32);
        stored.fill(Qt::blue);
        QPainter(&stored).fillRect(0, 0, 80, 20, Qt::red);
        // Decodes at full size, unlike decodeToCover() above, so the 80 × 40 picture only swaps
        // its sides.
        const QImage upright = PictureDecoder::decode(jpegWithOrientation(stored, 6));
        QCOMPARE(upright.size(), QSize(40, 80));
        // Turned clockwise, the top half becomes the right half.
        QVERIFY(test::colorsNear(upright.pixelColor(35, 40), Qt::red));
        // The blue bottom half ends up on the left.
        QVERIFY(test::colorsNear(upright.pixelColor(5, 40), Qt::blue));
    }
};

// Supplies main() and runs the private slots as tests. The .moc include after it is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestEventExportService)
#include "test_event_export_service.moc"
