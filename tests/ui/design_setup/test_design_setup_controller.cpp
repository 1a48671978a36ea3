/*
 * Drives a DesignSetupController through picking pictures, choosing shapes and frames, saving
 * templates and saving events, with scripted file dialogs in place of real ones. A test builds its
 * controller from details() and the shared fake dialogs, queues the answers the pickers will give,
 * then runs the controller's coroutines to completion with wait(). Results are checked in three
 * places: the design values the controller holds, the notices it emits, and the files left in a
 * temporary directory. That directory and the event counter live for the whole run, while the fake
 * dialogs are renewed before each test, so queued answers don't carry over but files do.
 */
#include "base/app_paths.h"
#include "base/signal_wait.h"
#include "design/design_geometry.h"
#include "event/event_files.h"
#include "event/event_storage.h"
#include "support/fake_file_dialogs.h"
#include "support/test_support.h"
#include "ui/design_setup/design_setup_controller.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace glimmora;
using namespace glimmora::test;

namespace {

using Picture = DesignSetupController::Picture;

// Keeps every picker open until the test answers it, as an operator taking their time would.
class HeldFileDialogs : public QObject, public FileDialogs {
    Q_OBJECT

public:
    // Counts requests from all three choosers together, so a test can prove that a second picker
    // was never opened.
    int asked = 0;

    // The answer is stored before the signal goes out, because the coroutine suspended in held()
    // reads m_answer once the signal resumes it. With nullopt the operator is taken to have
    // cancelled.
    void answer(std::optional<QString> path) {
        m_answer = std::move(path);
        emit answered();
    }

    QCoro::Task<std::optional<QString>> chooseFolder(QWidget*, QString) override { return held(); }
    QCoro::Task<std::optional<QString>> chooseFile(QWidget*, QString, QString) override {
        return held();
    }
    QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget*, QString, QString,
                                                       QString) override {
        return held();
    }

signals:
    void answered();

private:
    // The count rises before the suspension, so asked already includes a picker that is still
    // open. The answer is read only after the signal, so a value left over from an earlier picker
    // is not returned early. Two pickers open at once would both resume on the same answer.
    QCoro::Task<std::optional<QString>> held() {
        ++asked;
        co_await waitForSignal(this, &HeldFileDialogs::answered);
        co_return m_answer;
    }

    std::optional<QString> m_answer;
};

} // namespace

// Qt Test runs the private slots on one object, in the order they are declared. A slot ending in
// _data supplies the rows for the slot of the same name without that ending.
class TestDesignSetupController : public QObject {
    Q_OBJECT

private:
    // Shared by all the tests and removed with this object, so picture file names must not clash
    // where a test relies on a file being absent.
    QTemporaryDir m_dir;
    std::shared_ptr<FakeFileDialogs> m_dialogs;
    // Not reset in init(), which is what keeps event names and save folders distinct from one test
    // to the next.
    int m_eventNumber = 0;

    // The counter moves once per call, at the name, and the folder reuses that number: the first
    // call gives "Gala 1" in "events1", the next "Gala 2" in "events2". A test that needs the
    // folder later must keep the returned value, since calling again makes another one.
    NewEventDetails details() {
        NewEventDetails details;
        details.eventName = QStringLiteral("Gala %1").arg(++m_eventNumber);
        details.clientName = QStringLiteral("Ada");
        details.eventDate = DateTime::local(QDate(2026, 3, 5), QTime(0, 0));
        details.saveLocation = m_dir.filePath(QStringLiteral("events%1").arg(m_eventNumber));
        QDir().mkpath(details.saveLocation);
        return details;
    }

private slots:
    // Runs before each test and before each data row. APPDATA is pointed into the temporary
    // directory before a controller exists, so code that looks it up does not reach the real
    // user's profile.
    void init() {
        QVERIFY(m_dir.isValid());
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        m_dialogs = std::make_shared<FakeFileDialogs>();
    }

    void yAdjustmentsReadAsNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal") << "2.5" << 2.5;
        QTest::newRow("lone minus") << "-" << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("negative") << "-3" << -3.0;
        QTest::newRow("infinity") << "inf" << 0.0;
        QTest::newRow("not a number") << "nan" << 0.0;
        // Finite values beyond the limit are held at the limit, with their sign kept, rather than
        // dropped to 0 like unreadable text.
        QTest::newRow("huge") << "1e9" << DesignSetupController::maxYAdjustment;
        QTest::newRow("huge negative") << "-1e9" << -DesignSetupController::maxYAdjustment;
    }
    void yAdjustmentsReadAsNumbers() {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(DesignSetupController::readYAdjustment(text), value);
    }

    void aShapeChangeTouchesNothingElse() {
        EventDesign::Fields stored;
        stored.framePath = QStringLiteral("/frames/glimmora_builtin_heart_frame_3.png");
        stored.customShapePath = QStringLiteral("/masks/star.png");
        stored.selectedShape = QStringLiteral("Heart");
        stored.nameTextColor = QStringLiteral("white");
        const EventModel event(EventModel::Fields{.eventId = "1", .design = EventDesign(stored)});
        DesignSetupController setup(details(), event, m_dialogs);
        // The built-in choice is worked out from the stored path: the file name
        // glimmora_builtin_heart_frame_3.png leads back to the asset heart_frame_3.png. The test
        // creates no file at that path.
        QCOMPARE(setup.selectedBuiltInFrame(),
                 std::optional<QString>(QStringLiteral("assets/frames/heart_frame_3.png")));
        setup.setShape(PhotoShape::RoundedRectangle);
        QCOMPARE(setup.design().framePath, stored.framePath);
        QCOMPARE(setup.design().customShapePath, stored.customShapePath);
        QCOMPARE(setup.design().nameTextColor, QStringLiteral("white"));
        QCOMPARE(setup.shapeLine(), QStringLiteral("Rounded Rectangle • 1000 × 1000 px • 1:1"));
        // Template download and custom shape import exclude each other: a built-in shape offers
        // the first, the custom shape the second, as the next change of shape shows.
        QVERIFY(setup.canDownloadTemplate() && !setup.canImportCustomShape());
        setup.setShape(PhotoShape::CustomShape);
        QCOMPARE(setup.shapeLine(), QStringLiteral("Custom shape • 1000 × 1000 px • 1:1"));
        QVERIFY(!setup.canDownloadTemplate() && setup.canImportCustomShape());
    }

    void pickingAgainAtTheSamePathReadsAfresh() {
        DesignSetupController setup(details(), std::nullopt, m_dialogs);
        const QString picture = m_dir.filePath(QStringLiteral("background.png"));
        QVERIFY(QImage(64, 36, QImage::Format_RGB32).save(picture));
        // One answer is used per pick, in order: the picture, the same picture again, then a
        // cancel.
        m_dialogs->answers = {picture, picture, std::nullopt};
        wait(setup.pickPicture(Picture::Background));
        const int first = setup.imageRevision();
        wait(setup.pickPicture(Picture::Background));
        QCOMPARE(setup.design().backgroundPath, std::optional<QString>(picture));
        // The path is the same after both picks, so only a higher revision tells that the picture
        // has to be read again.
        QVERIFY(setup.imageRevision() > first);
        // A cancelled picker changes nothing.
        const int before = setup.imageRevision();
        wait(setup.pickPicture(Picture::Background));
        QCOMPARE(setup.imageRevision(), before);
        QCOMPARE(setup.design().backgroundPath, std::optional<QString>(picture));
        // A custom shape picked becomes the shape.
        const QString star = m_dir.filePath(QStringLiteral("star.png"));
        QVERIFY(QImage(50, 50, QImage::Format_ARGB32).save(star));
        m_dialogs->answers = {star};
        wait(setup.pickPicture(Picture::CustomShape));
        // The pick alone switches the shape; setShape() is not called here.
        QCOMPARE(setup.design().selectedShape, QStringLiteral("Custom Shape"));
    }

    // A frame changed on disk and picked again is measured again.
    void aFramePickedAgainIsMeasuredAgain() {
        DesignSetupController setup(details(), std::nullopt, m_dialogs);
        const QString frame = m_dir.filePath(QStringLiteral("changing_frame.png"));
        QVERIFY(QImage(300, 200, QImage::Format_ARGB32).save(frame));
        m_dialogs->answers = {frame, frame};
        wait(setup.pickPicture(Picture::Frame));
        // The size may arrive after the pick has finished, so it is polled. Waiting here also
        // makes sure the first measurement is done before the file is overwritten.
        QTRY_COMPARE(setup.frameSize(), std::optional<QSize>(QSize(300, 200)));
        QVERIFY(QImage(640, 480, QImage::Format_ARGB32).save(frame));
        wait(setup.pickPicture(Picture::Frame));
        // The path has not changed, so a size remembered by path alone would still read 300 × 200
        // here.
        QTRY_COMPARE(setup.frameSize(), std::optional<QSize>(QSize(640, 480)));
    }

    // The frame is read here, once, for the page's canvas line and for the preview; a file
    // that cannot be read as a picture is refused at the pick with a notice that names it, and
    // the design keeps what it had.
    void theFrameSizeIsReadOnceForThePageAndThePreview_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size"); // not valid: the pick is refused
        QTest::newRow("picture") << QByteArray() << QSize(1200, 900);
        // With neither a size nor bytes, no file is written and the pick gets a path to nothing.
        QTest::newRow("missing file") << QByteArray() << QSize();
        QTest::newRow("not a picture") << QByteArray("no picture here") << QSize();
    }
    void theFrameSizeIsReadOnceForThePageAndThePreview() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        // The row's tag is part of the name, so the missing file row cannot find a picture written
        // by another row.
        const QString path =
            m_dir.filePath(QStringLiteral("frame_%1.png").arg(QTest::currentDataTag()));
        if (size.isValid()) {
            QVERIFY(QImage(size, QImage::Format_ARGB32).save(path));
        } else if (!bytes.isEmpty()) {
            writeFile(path, bytes);
        }
        DesignSetupController setup(details(), std::nullopt, m_dialogs);
        // Both spies are attached before the pick, so a signal emitted while it runs is counted
        // too.
        QSignalSpy settled(&setup, &DesignSetupController::frameSizeSettled);
        QSignalSpy notices(&setup, &DesignSetupController::notice);
        const int revision = setup.imageRevision();
        m_dialogs->answers = {path};
        wait(setup.pickPicture(Picture::Frame));
        if (!size.isValid()) {
            QCOMPARE(notices.count(), 1);
            QCOMPARE(notices.at(0).at(0).toString(),
                     QStringLiteral("\"%1\" is not a picture GLIMMORA can read. Choose a PNG, "
                                    "JPEG or HEIC picture.")
                         .arg(QFileInfo(path).fileName()));
            QCOMPARE(setup.design().framePath, std::nullopt);
            // A refused pick leaves the revision alone as well as the design, and the row ends
            // here because there is no size to wait for.
            QCOMPARE(setup.imageRevision(), revision);
            return;
        }
        QTRY_COMPARE(settled.count(), 1);
        QCOMPARE(notices.count(), 0);
        QCOMPARE(setup.frameSize(), std::optional<QSize>(size));
        // Removing the frame clears its size at once, so this is compared directly and not polled.
        setup.removePicture(Picture::Frame);
        QCOMPARE(setup.frameSize(), std::nullopt);
    }

    // The copy is the asset byte for byte, replaced by a rename and left alone when it already
    // holds the same bytes.
    void builtInFramesAreCopiedBesideTheEvents() {
        const NewEventDetails given = details();
        DesignSetupController setup(given, std::nullopt, m_dialogs);
        setup.setShape(PhotoShape::Heart);
        // Index 1 needs at least two built-in frames for the heart.
        const QString asset = builtInFrameAssets(PhotoShape::Heart).at(1);
        wait(setup.selectBuiltInFrame(asset));
        const QString copy =
            joinPath(given.saveLocation, DesignSetupController::builtInFramesFolder,
                     builtInFrameStoredFileName(asset));
        QCOMPARE(setup.design().framePath, std::optional<QString>(copy));
        QCOMPARE(setup.selectedBuiltInFrame(), std::optional<QString>(asset));
        // The ":/" prefix opens the asset from the resources compiled into the program, which
        // gives the bytes the copy must match.
        QFile original(QStringLiteral(":/") + asset);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(readFile(copy), original.readAll());
        const QDateTime written = QFileInfo(copy).lastModified();
        // The pause lets the clock move on, so a rewrite of the copy would show as a later
        // modification time in the comparison below.
        QTest::qWait(20);
        wait(setup.selectBuiltInFrame(asset));
        QCOMPARE(QFileInfo(copy).lastModified(), written);
        // An uploaded frame clears the built-in choice.
        const QString own = m_dir.filePath(QStringLiteral("own_frame.png"));
        QVERIFY(QImage(80, 80, QImage::Format_ARGB32).save(own));
        m_dialogs->answers = {own};
        wait(setup.pickPicture(Picture::Frame));
        QVERIFY(!setup.selectedBuiltInFrame());
    }

    void templatesAreDownloaded() {
        DesignSetupController setup(details(), std::nullopt, m_dialogs);
        setup.setShape(PhotoShape::Heart);
        const QString target = m_dir.filePath(QStringLiteral("heart_1000x1000.png"));
        m_dialogs->answers = {target};
        QSignalSpy notices(&setup, &DesignSetupController::notice);
        wait(setup.downloadShapeTemplate());
        QCOMPARE(m_dialogs->saveTitle, QStringLiteral("Save Heart Template"));
        QCOMPARE(m_dialogs->suggestedName, QStringLiteral("heart_1000x1000.png"));
        QCOMPARE(notices.first().first().toString(),
                 QStringLiteral("Heart template saved successfully."));
        const QImage written(target);
        QCOMPARE(written.size(), QSize(1000, 1000));
        // The middle of the heart is opaque and the corner lies outside it, so the template
        // carries the shape in its alpha channel.
        QCOMPARE(qAlpha(written.pixel(500, 500)), 255);
        QCOMPARE(qAlpha(written.pixel(5, 5)), 0);

        // Cancel writes nothing; an unwritable place is told.
        m_dialogs->answers = {std::nullopt, m_dir.filePath(QStringLiteral("missing/dir/t.png"))};
        wait(setup.downloadShapeTemplate());
        QCOMPARE(notices.size(), 1);
        wait(setup.downloadShapeTemplate());
        QCOMPARE(notices.size(), 2);
        QVERIFY(notices.last().first().toString().startsWith("Could not create template: "));
    }

    // Two presses of NEXT create one event and never report that it already exists.
    void aDoublePressCreatesOnce() {
        const NewEventDetails given = details();
        DesignSetupController setup(given, std::nullopt, m_dialogs);
        QSignalSpy notices(&setup, &DesignSetupController::notice);
        // The task starts running when it is called, so isSaving() is already true on the next
        // line, before anything waits for it.
        auto first = setup.save();
        QVERIFY(setup.isSaving() && !setup.canGoBack());
        // The second save is asked for while the first is unfinished and comes back empty, without
        // a notice. The first is then moved into wait(), since a task cannot be copied.
        const std::optional<EventModel> second = wait(setup.save());
        const std::optional<EventModel> created = wait(std::move(first));
        QVERIFY(!second);
        QVERIFY(created);
        QCOMPARE(notices.size(), 0);
        // One folder in the save location means one event was created.
        QCOMPARE(QDir(given.saveLocation).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        QCOMPARE(created->eventName(), given.eventName);
        QVERIFY(setup.canGoBack());
    }

    // While a picker is open nothing else asks the operator, and the screen neither saves nor
    // goes back without the answer.
    void aPickerHoldsTheScreenUntilItIsAnswered() {
        const NewEventDetails given = details();
        auto dialogs = std::make_shared<HeldFileDialogs>();
        DesignSetupController setup(given, std::nullopt, dialogs);
        auto picking = setup.pickPicture(Picture::Background);
        QVERIFY(setup.isPicking());
        QVERIFY(!setup.canGoBack());
        // Both calls must return by themselves, because nobody answers a dialog here; if either
        // opened one, wait() would have nothing to end it. The count of 1 is the background picker
        // alone.
        wait(setup.pickPicture(Picture::Logo));
        wait(setup.downloadShapeTemplate());
        QCOMPARE(dialogs->asked, 1);
        // A save during an open picker gives no event and leaves the save location without a
        // folder.
        QVERIFY(!wait(setup.save()));
        QVERIFY(QDir(given.saveLocation).isEmpty(QDir::Dirs | QDir::NoDotAndDotDot));

        const QString background = m_dir.filePath(QStringLiteral("late.jpg"));
        QVERIFY(QImage(64, 36, QImage::Format_RGB32).save(background));
        dialogs->answer(background);
        wait(std::move(picking));
        QCOMPARE(setup.design().backgroundPath, std::optional<QString>(background));
        QVERIFY(!setup.isPicking());
        QVERIFY(setup.canGoBack());

        // A cancelled save picker frees the screen too.
        auto saving = setup.downloadShapeTemplate();
        QVERIFY(setup.isPicking());
        dialogs->answer(std::nullopt);
        wait(std::move(saving));
        QVERIFY(!setup.isPicking());
        // The same controller that refused to save earlier now succeeds, and the late picture is
        // part of the created event.
        const std::optional<EventModel> created = wait(setup.save());
        QVERIFY(created);
        QCOMPARE(created->design().backgroundPath(), std::optional<QString>(background));
    }

    void editingSavesTheNewDesignLater() {
        const NewEventDetails given = details();
        NewEvent request;
        request.eventName = given.eventName;
        request.clientName = given.clientName;
        request.eventDate = given.eventDate;
        request.saveLocation = given.saveLocation;
        // The event is created through storage first, so the controller starts from an existing
        // event and its save updates that one.
        const EventModel event = wait(EventStorage::createEvent(request));
        DesignSetupController setup(given, event, m_dialogs);
        setup.setShape(PhotoShape::Diamond);
        setup.setNameYAdjustmentText(QStringLiteral("2.5"));
        const std::optional<EventModel> saved = wait(setup.save());
        QVERIFY(saved);
        QCOMPARE(saved->design().selectedShape(), QStringLiteral("Diamond"));
        QCOMPARE(saved->design().nameYAdjustment(), 2.5);
        QVERIFY(saved->updatedAt() > event.updatedAt());
        // Loading from the event folder proves that the returned design also reached the disk.
        QCOMPARE(EventFiles::loadEvent(event.eventFolderPath()).design(), saved->design());
    }

    void aFailedSaveKeepsTheValues() {
        NewEventDetails given = details();
        // A name made only of dots and spaces makes the save fail.
        given.eventName = QStringLiteral(" . . ");
        DesignSetupController setup(given, std::nullopt, m_dialogs);
        setup.setShape(PhotoShape::Heart);
        QSignalSpy notices(&setup, &DesignSetupController::notice);
        QVERIFY(!wait(setup.save()));
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().first().toString().startsWith("Could not save design: "));
        // The chosen shape outlives the failure and isSaving() is false again, so the operator can
        // try once more without starting over.
        QCOMPARE(setup.design().selectedShape, QStringLiteral("Heart"));
        QVERIFY(!setup.isSaving());
    }
};

// Supplies main() with an application object and an event loop for the signals and coroutines. The
// .moc file is included because classes with Q_OBJECT are defined in this source file and not in a
// header.
QTEST_MAIN(TestDesignSetupController)
#include "test_design_setup_controller.moc"
