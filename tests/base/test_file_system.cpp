/*
 * Checks that durable writes and file copies put exactly the given bytes on disk, and that
 * failures arrive as an AppError of the file system kind whose message names the path. Targets
 * mostly start out with other content, so leftovers of an earlier file would show up in the
 * comparison. Each test works in a temporary folder of its own.
 */
#include "base/app_error.h"
#include "base/file_system.h"
#include "support/test_support.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using test::readFile;
using test::writeFile;

namespace {

// The same seed gives the same bytes, so a failure can be repeated. The values run from 0 to 255,
// so zero bytes and line ends occur too, which a write in text mode or one stopping at a zero
// would damage.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& byte : bytes) {
        byte = char(generator.bounded(256));
    }
    return bytes;
}

} // namespace

class TestFileSystem : public QObject {
    Q_OBJECT

private slots:
    void writeDurablyKeepsEveryByte_data() {
        QTest::addColumn<qsizetype>("photoSize");
        QTest::newRow("empty") << qsizetype(0);
        QTest::newRow("one byte") << qsizetype(1);
        // Around the size of the pieces large buffers are handed over in.
        QTest::newRow("one piece") << qsizetype(256 * 1024);
        QTest::newRow("one piece and a byte") << qsizetype(256 * 1024 + 1);
        // Not a multiple of the piece size: 15 pieces of 262,144 bytes make 3,932,160, and 67,843
        // bytes remain for the last one.
        QTest::newRow("photo sized") << qsizetype(4'000'003);
    }

    void writeDurablyKeepsEveryByte() {
        QFETCH(qsizetype, photoSize);
        QTemporaryDir dir;
        const QString photoPath = dir.filePath("photo.jpg.part");
        const QString recordPath = dir.filePath("photo.json.part");
        // Longer leftovers are replaced, not overwritten in place.
        writeFile(photoPath, QByteArray(5'000'000, 'x'));
        // The new record is 22 bytes long, so a leftover tail of this file would be easy to see.
        writeFile(recordPath, QByteArray(1000, 'y'));

        const QByteArray photo = randomBytes(photoSize, 7);
        const QByteArray record = R"({"submissionId":"abc"})";
        FileSystem::writeDurably({{photoPath, photo}, {recordPath, record}});
        QCOMPARE(readFile(photoPath), photo);
        QCOMPARE(readFile(recordPath), record);

        // A view into a larger buffer writes exactly its own bytes.
        const QByteArray body = "head" + photo + "tail";
        // Skips the 4 bytes of "head" and stops before "tail". In the empty case the view has no
        // bytes, and the file must end up empty although the buffer is not.
        FileSystem::writeDurably(photoPath, QByteArrayView(body).sliced(4, photo.size()));
        QCOMPARE(readFile(photoPath), photo);
    }

    void writeDurablyReportsTheFileThatFailed() {
        QTemporaryDir dir;
        const QString missing = dir.filePath("no such folder/photo.json.part");
        try {
            // The first file can be written and only the second lacks its folder, so the message
            // has to name the one that failed, not simply the first in the list.
            FileSystem::writeDurably({{dir.filePath("photo.jpg.part"), "jpeg"}, {missing, "{}"}});
            QFAIL("no error");
        } catch (const AppError& error) {
            QCOMPARE(error.kind(), ErrorKind::FileSystem);
            QVERIFY2(error.message().startsWith("Cannot open file, path = '" + missing + "'"),
                     qPrintable(error.message()));
        }
    }

    // A second export into the same folder copies every photo over its earlier copy.
    void copyFileReplacesAnEarlierCopy_data() {
        QTest::addColumn<QByteArray>("earlier");
        QTest::newRow("longer earlier copy") << QByteArray(100'000, 'x');
        QTest::newRow("shorter earlier copy") << QByteArray("x");
    }

    void copyFileReplacesAnEarlierCopy() {
        QFETCH(QByteArray, earlier);
        QTemporaryDir dir;
        const QString source = dir.filePath("photo.jpg");
        const QString target = dir.filePath("Original Photos/photo.jpg");
        QVERIFY(QDir().mkpath(dir.filePath("Original Photos")));
        writeFile(target, earlier);
        const QByteArray photo = randomBytes(300'001, 3);
        writeFile(source, photo);
        FileSystem::copyFile(source, target);
        QCOMPARE(readFile(target), photo);
        // Copies once more over a target that already has the same content, as a repeated export
        // does.
        FileSystem::copyFile(source, target);
        QCOMPARE(readFile(target), photo);
        // The photo must be the only file in the folder, so a temporary file left by the copying
        // would fail here.
        QCOMPARE(QDir(dir.filePath("Original Photos")).entryList(QDir::Files),
                 QStringList{"photo.jpg"});
    }

    void copyFileFailureLeavesTheTargetAlone() {
        QTemporaryDir dir;
        const QString target = dir.filePath("photo.jpg");
        writeFile(target, "earlier");
        try {
            // The source is what is missing, yet the message is expected to name the target.
            FileSystem::copyFile(dir.filePath("missing.jpg"), target);
            QFAIL("no error");
        } catch (const AppError& error) {
            QCOMPARE(error.kind(), ErrorKind::FileSystem);
            QVERIFY2(error.message().startsWith("Cannot copy file to '" + target + "'"),
                     qPrintable(error.message()));
        }
        // The earlier copy must survive with its content, and the listing after it shows that no
        // partial file stays beside it.
        QCOMPARE(readFile(target), QByteArray("earlier"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"photo.jpg"});
    }
};

QTEST_GUILESS_MAIN(TestFileSystem)
#include "test_file_system.moc"
