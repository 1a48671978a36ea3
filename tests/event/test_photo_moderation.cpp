/*
 * Checks the moderation file that decides which photos the wall shows: writing and reading it
 * back, falling back to its backup, and the rules applied to the loaded state.
 * PhotoModeration::read returns a state with an optional notice, and the tests look at both, since
 * a default state can mean either no file or a damaged one. One test runs a separate writer
 * process against reads made here.
 */
#include "base/app_paths.h"
#include "event/photo_moderation.h"
#include "support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

Q_DECLARE_METATYPE(glimmora::PhotoModerationState)

class TestPhotoModeration : public QObject {
    Q_OBJECT

private slots:
    void writtenStateReadsBack() {
        QTemporaryDir folder;
        PhotoModerationState state;
        // Given as b before a, in a set that has no order of its own; the file check below expects
        // a before b.
        state.hidden = {"photo_b.jpg", "photo_a.jpg"};
        state.approvalRequired = true;
        state.approved = {"photo_c.jpg"};
        state.showJoinCodeOnWall = true;
        PhotoModeration::write(folder.path(), state);
        const PhotoModeration::Loaded loaded = PhotoModeration::read(folder.path());
        QCOMPARE(loaded.state, state);
        QVERIFY(!loaded.notice);
        // Sorted names: the same state always gives the same file.
        QVERIFY(test::readFile(joinPath(folder.path(), PhotoModeration::fileName))
                    .contains("\"hidden\": [\n    \"photo_a.jpg\",\n    \"photo_b.jpg\"\n  ]"));
    }

    // No file is the normal state of an event that nobody has moderated, so unlike a damaged file
    // it brings no notice.
    void aMissingFileHidesNothingQuietly() {
        QTemporaryDir folder;
        const PhotoModeration::Loaded loaded = PhotoModeration::read(folder.path());
        QCOMPARE(loaded.state, PhotoModerationState());
        QVERIFY(!loaded.notice);
    }

    // Whatever the file holds, reading it never raises: a damaged one (without a backup to fall
    // back to) hides nothing and says so.
    void aDamagedFileHidesNothingWithANotice_data() {
        QTest::addColumn<QByteArray>("text");
        // A file of zero length counts as damaged, not as missing.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray(R"({"hidden": ["photo_a.jpg")");
        QTest::newRow("not an object") << QByteArray("[1, 2]");
        // This row and the next are sound JSON objects with a value of the wrong type, so parsing
        // alone does not catch them.
        QTest::newRow("names not text") << QByteArray(R"({"hidden": [1]})");
        QTest::newRow("flag not a flag") << QByteArray(R"({"approvalRequired": "yes"})");
        // The length is given because the third byte is zero; without it the text would end after
        // two bytes.
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01", 4);
    }
    void aDamagedFileHidesNothingWithANotice() {
        QFETCH(QByteArray, text);
        QTemporaryDir folder;
        test::writeFile(joinPath(folder.path(), PhotoModeration::fileName), text);
        const PhotoModeration::Loaded loaded = PhotoModeration::read(folder.path());
        // The whole state falls back to its defaults; nothing is kept from the part that could be
        // read.
        QCOMPARE(loaded.state, PhotoModerationState());
        QVERIFY(loaded.notice);
        // readable() lets a caller tell this default state from one that was really stored.
        QVERIFY(!loaded.readable());
    }

    // As every atomic file: the backup serves when the file is missing (a crash between the
    // writer's two renames leaves only the backup) or cannot be read.
    void theBackupServesWhenTheFileCannot_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("backup");
        QTest::addColumn<bool>("fromBackup");
        const QByteArray sound = R"({"hidden": ["photo_a.jpg"], "approvalRequired": true,
                                     "showJoinCodeOnWall": true})";
        const QByteArray broken = R"({"hidden": ["photo_a.jpg")";
        // A null array, unlike an empty one, means that no file is written.
        const QByteArray missing;
        QTest::newRow("only the backup") << missing << sound << true;
        QTest::newRow("file damaged") << broken << sound << true;
        // With both copies damaged the result is the default state, marked as not readable.
        QTest::newRow("both damaged") << broken << broken << false;
        QTest::newRow("backup damaged, no file") << missing << broken << false;
    }
    void theBackupServesWhenTheFileCannot() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, backup);
        QFETCH(bool, fromBackup);
        QTemporaryDir folder;
        const QString path = joinPath(folder.path(), PhotoModeration::fileName);
        // Tests for null and not for empty, since an empty file would be a damaged one.
        if (!file.isNull()) {
            test::writeFile(path, file);
        }
        test::writeFile(path + ".bak", backup);
        const PhotoModeration::Loaded loaded = PhotoModeration::read(folder.path());
        QCOMPARE(loaded.readable(), fromBackup);
        if (fromBackup) {
            QCOMPARE(loaded.state.hidden, QSet<QString>{"photo_a.jpg"});
            QVERIFY(loaded.state.approvalRequired);
            QVERIFY(loaded.state.showJoinCodeOnWall);
        } else {
            QCOMPARE(loaded.state, PhotoModerationState());
        }
        // Reading repairs nothing: what is on disk stays for the operator to see.
        QCOMPARE(QFileInfo::exists(path), !file.isNull());
    }

    // The wall reads in a process of its own while the operator's writes go on: whenever it
    // reads, the hidden photo is hidden.
    void aReaderNeverSeesAHiddenPhotoShownWhileAnotherProcessWrites() {
        QTemporaryDir folder;
        PhotoModerationState first;
        first.hidden = {"photo_h.jpg"};
        // The file must exist before the writer starts; a first read without it would find nothing
        // hidden and count as a misread.
        PhotoModeration::write(folder.path(), first);
        QProcess writer;
        writer.start(QStringLiteral(GLIMMORA_MODERATION_WRITER), {folder.path(), "400"});
        QVERIFY(writer.waitForStarted());
        int reads = 0;
        int misread = 0;
        QString example;
        // The second condition guarantees one read even if the writer has finished before the loop
        // begins.
        while (writer.state() != QProcess::NotRunning || reads == 0) {
            const PhotoModeration::Loaded loaded = PhotoModeration::read(folder.path());
            ++reads;
            // An unreadable result counts as a misread as well, because the state that comes with
            // it hides nothing and the wall would show the photo.
            if (!loaded.readable() || !loaded.state.hidden.contains("photo_h.jpg")) {
                ++misread;
                // Keeps the latest misread for the failure message; "shown" stands for a read that
                // gave no notice but left the photo visible.
                example = loaded.notice.value_or(QStringLiteral("shown"));
            }
            // No event loop runs here, so this call is what lets QProcess notice that the writer
            // has ended. Without it state() would stay at running and the loop would not end.
            writer.waitForFinished(0);
        }
        // A writer that crashed or refused its arguments would have written little or nothing, and
        // the reads would prove nothing.
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);
        QVERIFY2(
            misread == 0,
            qPrintable(QStringLiteral("%1 of %2 reads: %3").arg(misread).arg(reads).arg(example)));
    }

    void whatTheWallShows_data() {
        QTest::addColumn<bool>("approvalRequired");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("approved");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("waiting");
        // Hiding outranks approval. A photo is shown if it is not hidden and is either approved or
        // needs no approval; it is waiting only when approval is required and it is neither hidden
        // nor approved.
        QTest::newRow("nothing decided") << false << false << false << true << false;
        QTest::newRow("hidden") << false << true << false << false << false;
        QTest::newRow("awaiting approval") << true << false << false << false << true;
        QTest::newRow("approved") << true << false << true << true << false;
        // Approval is not withdrawn by hiding: the name is in both sets, and the hidden one
        // decides.
        QTest::newRow("approved, then hidden") << true << true << true << false << false;
        // Hiding is already a decision, so the photo no longer waits for one.
        QTest::newRow("hidden while awaiting") << true << true << false << false << false;
    }
    void whatTheWallShows() {
        QFETCH(bool, approvalRequired);
        QFETCH(bool, hidden);
        QFETCH(bool, approved);
        QFETCH(bool, shown);
        QFETCH(bool, waiting);
        PhotoModerationState state;
        state.approvalRequired = approvalRequired;
        if (hidden) {
            state.hidden.insert("photo_x.jpg");
        }
        if (approved) {
            state.approved.insert("photo_x.jpg");
        }
        // Both answers are checked for each row, as a photo that is not shown may be either hidden
        // or waiting.
        QCOMPARE(state.shownOnWall("photo_x.jpg"), shown);
        QCOMPARE(state.waiting("photo_x.jpg"), waiting);
    }
};

QTEST_GUILESS_MAIN(TestPhotoModeration)
#include "test_photo_moderation.moc"
