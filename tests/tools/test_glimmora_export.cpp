/*
 * Runs the built export program as a separate process and checks what a user or script would see:
 * exit code, standard output, standard error and the files written. The tests that export build an
 * event in a temporary folder with the event and guest helpers, hand its path and an output folder
 * to the shared launcher, then inspect the results. The remaining tests cover a missing event,
 * absent arguments and the help text. The exit codes expected are 0 for success, 1 for a failed or
 * incomplete export and 2 for wrong usage.
 */
#include "base/app_paths.h"
#include "event/event_files.h"
#include "support/design_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

// Qt Test calls the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. The launcher sits outside that section so that it is not run as a test.
class TestGlimmoraExport : public QObject {
    Q_OBJECT

    static QProcess* run(const QStringList& arguments) {
        // The caller owns the returned process and wraps it in a unique_ptr. It has to outlive the
        // call because the exit code and both output buffers are read from it afterwards.
        auto* process = new QProcess;
        process->start(QStringLiteral(GLIMMORA_EXPORT_PATH), arguments);
        // Blocks for up to 120000 ms, two minutes. QProcess collects both output channels
        // meanwhile, so they can be read after the exit.
        process->waitForFinished(120000);
        return process;
    }

private slots:
    void exportsAnEventFolder() {
        QTemporaryDir dir;
        // Must come before the event is created and the program started: a child process inherits
        // this environment, so both sides see the same APPDATA inside the temporary folder.
        qputenv("APPDATA", dir.filePath("appdata").toUtf8());
        const EventModel event = EventFiles::createEvent({.eventDate = DateTime::nowLocal(),
                                                          .eventName = "Gala: Night",
                                                          .saveLocation = dir.filePath("events")});
        for (const QString id : {"1", "2"}) {
            // The id also becomes the last digit of the seconds, so guest 1 is uploaded at
            // 10:00:01 and guest 2 at 10:00:02, which gives the uploads a definite order.
            addGuest(event.eventFolderPath(), {.id = id,
                                               .uploadedAt = "2026-03-07T10:00:0" + id + ".000Z",
                                               .photo = encode(scenePhoto(64, 48), "jpg")});
        }
        QDir().mkpath(dir.filePath("out"));
        std::unique_ptr<QProcess> process(run({event.eventFolderPath(), dir.filePath("out")}));
        // Checked before the exit code, which means nothing if the process crashed.
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
        const QString output = QString::fromUtf8(process->readAllStandardOutput());
        QVERIFY2(output.startsWith("Exported 2 photos to "), qPrintable(output));
        // Progress goes to standard error, which leaves standard output to begin with the result
        // line.
        QVERIFY(QString::fromUtf8(process->readAllStandardError()).contains("2/2"));
        // The colon of "Gala: Night" cannot be used in a Windows file name, so the export folder
        // carries an underscore in its place.
        const QString folder = joinPath(dir.filePath("out"), "Gala_ Night - Export");
        // The source photo is only 64 by 48, so a size of 1000 by 1600 shows that a display photo
        // was drawn and the upload was not merely copied.
        QCOMPARE(QImage(joinPath(folder, "Display Photos", "photo_2.png")).size(),
                 QSize(1000, 1600));
        QVERIFY(QFileInfo::exists(joinPath(folder, "guest_data.csv")));
    }

    // event.json still names the folder the event was made in.
    void exportsFromTheFolderItIsGiven_data() {
        QTest::addColumn<bool>("originalKept");
        QTest::newRow("copied") << true;
        QTest::newRow("moved") << false;
    }
    // Guest 2 is added only to the second folder. Following the path stored in event.json would
    // find one photo in the "copied" row and no folder at all in the "moved" row, so a count of 2
    // proves that the folder on the command line was read.
    void exportsFromTheFolderItIsGiven() {
        QFETCH(bool, originalKept);
        QTemporaryDir dir;
        qputenv("APPDATA", dir.filePath("appdata").toUtf8());
        const EventModel event = EventFiles::createEvent(
            {.eventDate = DateTime::nowLocal(), .eventName = "Gala", .saveLocation = dir.path()});
        addGuest(event.eventFolderPath(), {.id = "1",
                                           .uploadedAt = "2026-03-07T10:00:01.000Z",
                                           .photo = encode(scenePhoto(64, 48), "jpg")});
        const QString moved = dir.filePath("elsewhere/Gala");
        // QFile::copy does not create missing folders, so Photos has to exist before the loop
        // copies into it.
        QVERIFY(QDir().mkpath(joinPath(moved, "Photos")));
        for (const QString name :
             {"event.json", "guest_data.csv", "Photos/photo_1.jpg", "Photos/photo_1.json"}) {
            QVERIFY(QFile::copy(QDir(event.eventFolderPath()).filePath(name),
                                QDir(moved).filePath(name)));
        }
        addGuest(moved, {.id = "2",
                         .uploadedAt = "2026-03-07T10:00:02.000Z",
                         .photo = encode(scenePhoto(64, 48), "jpg")});
        if (!originalKept) {
            QVERIFY(QDir(event.eventFolderPath()).removeRecursively());
        }
        QDir().mkpath(dir.filePath("out"));
        std::unique_ptr<QProcess> process(run({moved, dir.filePath("out")}));
        QCOMPARE(process->exitCode(), 0);
        const QString output = QString::fromUtf8(process->readAllStandardOutput());
        QVERIFY2(output.startsWith("Exported 2 photos to "), qPrintable(output));
        const QString folder = joinPath(dir.filePath("out"), "Gala - Export");
        QVERIFY(QFileInfo::exists(joinPath(folder, "Display Photos", "photo_2.png")));
        // The guest list must come from the given folder as well, since the original one never
        // mentions photo_2.jpg.
        QVERIFY(QString::fromUtf8(readFile(joinPath(folder, "guest_data.csv")))
                    .contains("photo_2.jpg"));
    }

    // Not the whole export: everything else is written, and the photos without a display photo
    // are named with the reason.
    void namesThePhotosItCouldNotDrawAndFails() {
        QTemporaryDir dir;
        qputenv("APPDATA", dir.filePath("appdata").toUtf8());
        const EventModel event = EventFiles::createEvent(
            {.eventDate = DateTime::nowLocal(), .eventName = "Gala", .saveLocation = dir.path()});
        // These bytes are no image, so drawing fails for this guest while the second, valid one
        // shows that the export carries on.
        addGuest(event.eventFolderPath(),
                 {.id = "1", .uploadedAt = "2026-03-07T10:00:01.000Z", .photo = "not a picture"});
        addGuest(event.eventFolderPath(), {.id = "2",
                                           .uploadedAt = "2026-03-07T10:00:02.000Z",
                                           .photo = encode(scenePhoto(64, 48), "jpg")});
        QDir().mkpath(dir.filePath("out"));
        std::unique_ptr<QProcess> process(run({event.eventFolderPath(), dir.filePath("out")}));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        // One undrawn photo is enough for a failing exit code, even though the program ran to its
        // end and wrote files.
        QCOMPARE(process->exitCode(), 1);
        // A Windows console writes its lines with CR LF.
        const QString errors = QString::fromUtf8(process->readAllStandardError())
                                   .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QVERIFY2(errors.contains("Export finished, but 1 photo could not be drawn: photo_1.jpg\n"
                                 "photo_1.jpg: Exception: Invalid image data"),
                 qPrintable(errors));
        // The "Exported ..." line is held back here, so a script reading standard output cannot
        // take a partial export for a full one.
        QVERIFY(process->readAllStandardOutput().isEmpty());
        const QString folder = joinPath(dir.filePath("out"), "Gala - Export");
        QVERIFY(QFileInfo::exists(joinPath(folder, "Display Photos", "photo_2.png")));
        // The upload that could not be drawn is still delivered among the originals.
        QVERIFY(QFileInfo::exists(joinPath(folder, "Original Photos", "photo_1.jpg")));
    }

    void reportsTheErrorAndFails() {
        QTemporaryDir dir;
        // Nothing creates "missing", so the event folder does not exist while the output folder
        // does.
        std::unique_ptr<QProcess> process(run({dir.filePath("missing"), dir.path()}));
        QCOMPARE(process->exitCode(), 1);
        QVERIFY(QString::fromUtf8(process->readAllStandardError()).contains("Export failed: "));
    }

    void explainsItsArguments() {
        std::unique_ptr<QProcess> process(run({}));
        // Differs from the 1 of a failed export, so a caller can tell a wrong command line from an
        // export that went wrong.
        QCOMPARE(process->exitCode(), 2);
        QVERIFY(process->readAllStandardError().startsWith("usage: glimmora-export"));
    }

    void helpNamesTheFontsFolder_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("long") << "--help";
        QTest::newRow("short") << "-h";
    }

    // Asking for help is a success: the usage text arrives on standard output with code 0, whereas
    // a call without arguments puts it on standard error with code 2.
    void helpNamesTheFontsFolder() {
        QFETCH(QString, option);
        std::unique_ptr<QProcess> process(run({option}));
        QCOMPARE(process->exitCode(), 0);
        // Windows ends the lines with CR LF.
        const QString output =
            QString::fromUtf8(process->readAllStandardOutput()).replace("\r\n", "\n");
        QVERIFY2(output.startsWith("usage: glimmora-export"), qPrintable(output));
        // The expected folder sits beside the executable; canonicalPath resolves symbolic links
        // and relative parts first.
        const QString fonts =
            QFileInfo(QStringLiteral(GLIMMORA_EXPORT_PATH)).canonicalPath() + "/fonts";
        const QString prefix = QStringLiteral("Design fonts: ");
        const qsizetype at = output.indexOf(prefix);
        QVERIFY2(at >= 0 && output.endsWith(u'\n'), qPrintable(output));
        // Takes all that follows the prefix and drops the final newline, so "Design fonts: X\n"
        // gives "X". This relies on the folder being the last thing printed, and the check above
        // ensures there is a newline to drop.
        const QString shown = output.mid(at + prefix.size()).chopped(1);
        // Converting a path already in native form changes nothing, so on Windows this fails if a
        // forward slash is left in it.
        QCOMPARE(shown, QDir::toNativeSeparators(shown));
        // The expected path uses Qt's forward slashes and the printed one native separators, so
        // they are compared as paths and not as text.
        QVERIFY2(samePath(shown, fonts), qPrintable(shown + " / " + fonts));
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display. The moc include after
// it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestGlimmoraExport)
#include "test_glimmora_export.moc"
