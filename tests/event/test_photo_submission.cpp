/*
 * Follows one guest submission, a photo with its JSON record, onto disk through PhotoSubmission.
 * write returns false when it stores the pair and true when the pair was already there, and
 * complete tells whether it is. The tests share one folder and keep apart by submission id.
 */
#include "event/photo_submission.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using test::readFile;

class TestPhotoSubmission : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void storesThePhotoAndItsRecordWhole() {
        const PhotoSubmission submission(m_dir.path(), "s1");
        QCOMPARE(QDir(submission.photosFolder()).dirName(), QStringLiteral("Photos"));
        QCOMPARE(QFileInfo(submission.photoFile()).fileName(), QStringLiteral("photo_s1.jpg"));
        QCOMPARE(QFileInfo(submission.recordFile()).fileName(), QStringLiteral("photo_s1.json"));
        QVERIFY(!submission.complete());

        QVERIFY(!submission.write(QByteArrayView("jpeg"), "{}"));
        QVERIFY(submission.complete());
        QCOMPARE(readFile(submission.photoFile()), QByteArray("jpeg"));
        QCOMPARE(readFile(submission.recordFile()), QByteArray("{}"));
        // Two files mean that no temporary is left behind. The folder is shared, so the count
        // holds only while this test runs before the others that store something.
        QCOMPARE(QDir(submission.photosFolder()).entryList(QDir::Files).size(), 2);
    }

    // A stored submission is a replay: nothing is written again.
    void aStoredSubmissionIsLeftAsItIs() {
        const PhotoSubmission submission(m_dir.path(), "s2");
        QVERIFY(!submission.write(QByteArrayView("first"), "{\"n\":1}"));
        QVERIFY(submission.write(QByteArrayView("second"), "{\"n\":2}"));
        QCOMPARE(readFile(submission.photoFile()), QByteArray("first"));
        QCOMPARE(readFile(submission.recordFile()), QByteArray("{\"n\":1}"));
    }

    // A record left without its photo (a crash between the renames) is written again.
    void aRecordWithoutItsPhotoIsRewritten() {
        const PhotoSubmission submission(m_dir.path(), "s3");
        // Sets up what an interrupted write leaves: a record but no photo, and half a photo under
        // the temporary name. The record alone must not count as stored, and the ".part" file must
        // be gone afterwards.
        test::writeFile(submission.recordFile(), "{\"n\":0}");
        test::writeFile(submission.photoFile() + ".part", "half");
        QVERIFY(!submission.write(QByteArrayView("photo"), "{\"n\":3}"));
        QCOMPARE(readFile(submission.photoFile()), QByteArray("photo"));
        QCOMPARE(readFile(submission.recordFile()), QByteArray("{\"n\":3}"));
        QVERIFY(!QFile::exists(submission.photoFile() + ".part"));
    }
};

QTEST_GUILESS_MAIN(TestPhotoSubmission)
#include "test_photo_submission.moc"
