#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/file_system.h"
#include "support/held_file.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace glimmora;
using test::readFile;
using test::writeFile;

namespace {

// The result is empty when the action raised nothing, so callers need only test for emptiness.
// Something thrown that is not a std::exception passes through.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QString();
}

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return joinPath(m_dir.path(), name); }

private slots:
    void init() {
        // Runs before each test. Assigning a new folder drops the old one with its contents, so no
        // ".bak" or ".tmp" carries over.
        m_dir = QTemporaryDir();
        QVERIFY(m_dir.isValid());
    }

    void atomicWriteKeepsThePreviousVersion() {
        // The folder "nested" does not exist yet, so the write has to create it.
        const QString target = path("nested/file.json");
        AtomicFile::writeString(target, "one");
        QCOMPARE(readFile(target), QByteArray("one"));
        // The first write replaces nothing, so there is no previous version to keep.
        QVERIFY(!QFile::exists(target + ".bak"));
        AtomicFile::writeString(target, "two");
        QCOMPARE(readFile(target), QByteArray("two"));
        QCOMPARE(readFile(target + ".bak"), QByteArray("one"));
        QVERIFY(!QFile::exists(target + ".tmp"));
        // With false as the last argument no backup is kept, and the one holding "one" from the
        // write before must go too.
        AtomicFile::writeString(target, "three", false);
        QCOMPARE(readFile(target), QByteArray("three"));
        QVERIFY(!QFile::exists(target + ".bak"));
    }

    void atomicWriteReplacesALeftoverTemporaryFile() {
        const QString target = path("file.json");
        writeFile(target + ".tmp", "half-written by a crash");
        AtomicFile::writeString(target, "whole");
        QCOMPARE(readFile(target), QByteArray("whole"));
        QVERIFY(!QFile::exists(target + ".tmp"));
    }

    void atomicWriteFailureLeavesTheTargetAlone() {
        // A folder where the temporary file must go makes the write fail before any rename.
        const QString target = path("file.json");
        writeFile(target, "good");
        QDir().mkpath(target + ".tmp/blocker");
        QVERIFY(!errorOf([&] { AtomicFile::writeString(target, "new"); }).isEmpty());
        QCOMPARE(readFile(target), QByteArray("good"));
    }

    void atomicWriteRestoresTheTargetWhenTheSwapFails() {
        // A non-empty folder at the backup name cannot be removed: the swap fails after the
        // temporary file is complete, and the target must stay as it was.
        const QString target = path("file.json");
        writeFile(target, "good");
        QDir().mkpath(target + ".bak/blocker");
        QVERIFY(!errorOf([&] { AtomicFile::writeString(target, "new"); }).isEmpty());
        QCOMPARE(readFile(target), QByteArray("good"));
        // The temporary file was already complete when the swap failed, so it has to be cleaned up
        // on that path as well.
        QVERIFY(!QFile::exists(target + ".tmp"));
    }

    // The program's own readers share deletion: the live wall reading the moderation file
    // every second must never keep the photos screen from writing it.
    void atomicWriteReplacesAFileOurReaderHasOpen() {
        const QString target = path("moderation.json");
        AtomicFile::writeString(target, "one");
        QFile reader(target);
        QVERIFY(FileSystem::openForReading(reader));
        AtomicFile::writeString(target, "two");
        QCOMPARE(reader.readAll(), QByteArray("one"));
        reader.close();
        QCOMPARE(readFile(target), QByteArray("two"));
        QCOMPARE(readFile(target + ".bak"), QByteArray("one"));
        QCOMPARE(FileSystem::readAll(target), QByteArray("two"));
    }

    // Another process reading the file: one that shares deletion never gets in the way, one
    // that does not is waited for while it reads.
    void atomicWriteReplacesAFileAnotherProcessReads_data() {
        QTest::addColumn<int>("sharing");
        QTest::addColumn<int>("releaseAfterMs");
        QTest::newRow("sharing deletion, held throughout")
            << int(test::HeldFile::Sharing::All) << 0;
        QTest::newRow("not sharing deletion, reading briefly")
            << int(test::HeldFile::Sharing::ReadWrite) << 300;
    }

    void atomicWriteReplacesAFileAnotherProcessReads() {
        QFETCH(int, sharing);
        QFETCH(int, releaseAfterMs);
        if (!test::HeldFile::available()) {
            QSKIP("Only Windows keeps a file that another process holds open from being replaced");
        }
        const QString target = path("guest_data.csv");
        AtomicFile::writeString(target, "one");
        test::HeldFile holder;
        QVERIFY(holder.hold(target, test::HeldFile::Sharing(sharing), releaseAfterMs));
        AtomicFile::writeString(target, "two");
        QCOMPARE(readFile(target), QByteArray("two"));
        QCOMPARE(readFile(target + ".bak"), QByteArray("one"));
        QVERIFY(holder.release());
    }

    // A spreadsheet program holds the CSV without sharing it: the write is refused with the
    // system's reason, the file stays whole, and a write after the program let go succeeds.
    void atomicWriteRefusedByAFileHeldWithoutSharing() {
        if (!test::HeldFile::available()) {
            QSKIP("Only Windows keeps a file that another process holds open from being replaced");
        }
        const QString target = path("guest_data.csv");
        AtomicFile::writeString(target, "one");
        test::HeldFile holder;
        QVERIFY(holder.hold(target, test::HeldFile::Sharing::None));
        const QString error = errorOf([&] { AtomicFile::writeString(target, "two"); });
        QVERIFY2(error.contains(QStringLiteral("Cannot rename file")), qPrintable(error));
        QVERIFY(holder.release());
        QCOMPARE(readFile(target), QByteArray("one"));
        QVERIFY(!QFile::exists(target + ".tmp"));
        AtomicFile::writeString(target, "two");
        QCOMPARE(readFile(target), QByteArray("two"));
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "test_atomic_file.moc"
