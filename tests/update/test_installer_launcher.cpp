/*
 * Checks the rule by which an install helper may be run as root: root alone may be able to change
 * it, through the file or through a folder on its path. A table of modes, owners and places is
 * tried on real files, and a launch without an installed helper must be refused. What can be
 * tested depends on the user and the machine, so some rows skip themselves.
 */
#include "update/installer_launcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace glimmora;

namespace {

#ifndef Q_OS_WIN
QString scratchRoot() {
    // Under the build folder: the system's temporary folder is writable by everyone.
    return QStringLiteral(GLIMMORA_TEST_SCRATCH);
}
#endif

} // namespace

class TestInstallerLauncher : public QObject {
    Q_OBJECT

private slots:
    void onlyWhatRootAloneMayChangeRunsAsRoot_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("otherOwner");
        QTest::addColumn<bool>("trusted");
        // 0755 gives write permission to the owner alone; this is the one row that expects a yes.
        QTest::newRow("root's, 0755 all the way") << "build" << 0755 << 0755 << false << true;
        QTest::newRow("group may write the file") << "build" << 0775 << 0755 << false << false;
        QTest::newRow("anyone may write the file") << "build" << 0757 << 0755 << false << false;
        // The file's own mode is fine here, but whoever can write the folder can put another file
        // in its place.
        QTest::newRow("anyone may write the folder") << "build" << 0755 << 0777 << false << false;
        QTest::newRow("another owner") << "build" << 0755 << 0755 << true << false;
        // File and folder are both closed to others, so the refusal has to come from the folders
        // above.
        QTest::newRow("in the temporary folder") << "temp" << 0755 << 0700 << false << false;
        QTest::newRow("missing") << "missing" << 0755 << 0755 << false << false;
    }
    void onlyWhatRootAloneMayChangeRunsAsRoot() {
#ifdef Q_OS_WIN
        QSKIP("Windows starts installers through the shell");
#else
        QFETCH(QString, place);
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(bool, otherOwner);
        QFETCH(bool, trusted);
        // Without root the files made here belong to the current user, so the yes cannot be
        // reached; the refusals still hold and are run.
        if (geteuid() != 0 && trusted) {
            QSKIP("Only root owns a file root alone may change");
        }
        QDir().mkpath(scratchRoot());
        // The folder must exist first, as a missing path is refused as well.
        if (trusted && !SystemInstallerLauncher::onlyRootMayChange(scratchRoot())) {
            QSKIP("The build folder lies where others may change it");
        }
        QTemporaryDir folder(place == QLatin1String("temp")
                                 ? QDir::temp().filePath(QStringLiteral("helper-XXXXXX"))
                                 : QDir(scratchRoot()).filePath(QStringLiteral("helper-XXXXXX")));
        QVERIFY(folder.isValid());
        const QString helper = folder.filePath(QStringLiteral("glimmora-install-update"));
        if (place != QLatin1String("missing")) {
            QFile file(helper);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            // chmod sets the exact mode, which creating the file would not, because the umask
            // takes bits away.
            QCOMPARE(::chmod(helper.toLocal8Bit().constData(), fileMode), 0);
            // Only root can give a file away. For other users the file already has an owner who is
            // not root.
            if (otherOwner && geteuid() == 0) {
                QCOMPARE(::chown(helper.toLocal8Bit().constData(), 65534, 65534), 0);
            }
        }
        QCOMPARE(::chmod(folder.path().toLocal8Bit().constData(), folderMode), 0);
        // Kept in a variable so that the folder gets its mode back before QCOMPARE, which leaves
        // the function on failure.
        const bool result = SystemInstallerLauncher::onlyRootMayChange(helper);
        ::chmod(folder.path().toLocal8Bit().constData(), 0700);
        QCOMPARE(result, trusted);
#endif
    }

    void withoutAnInstalledHelperNothingStarts() {
#ifdef Q_OS_WIN
        QSKIP("Windows starts installers through the shell");
#else
        // With a helper installed the call below could really start it, so the test steps aside.
        if (!SystemInstallerLauncher::trustedInstallHelper().isEmpty()) {
            QSKIP("This machine has GLIMMORA's install helper installed");
        }
        SystemInstallerLauncher launcher;
        QVERIFY(!launcher.start(
            InstallerHandOff{QStringLiteral("/nonexistent/GLIMMORA.deb"), QString(64, u'a')}));
#endif
    }
};

QTEST_GUILESS_MAIN(TestInstallerLauncher)
#include "test_installer_launcher.moc"
