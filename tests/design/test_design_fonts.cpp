/*
 * Checks which folder DesignFonts::bundleFolderFor picks for a given program folder. Each row
 * lists the folders and files to create under a fresh temporary root and the path expected back,
 * so the rows share no state and do not depend on what is installed on the machine.
 */
#include "design/design_fonts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;

// A program folder "bin" with the bundle beside it, in the installed data folder, in both or in
// neither; the lookup answers relative to that temporary root.
class TestDesignFonts : public QObject {
    Q_OBJECT

private slots:
    void findsTheBundle_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        QTest::newRow("beside the program")
            << QStringList{"bin/fonts"} << QStringList{} << "bin/fonts";
        QTest::newRow("installed data folder")
            << QStringList{"share/glimmora/fonts"} << QStringList{} << "share/glimmora/fonts";
        QTest::newRow("beside wins over installed")
            << QStringList{"bin/fonts", "share/glimmora/fonts"} << QStringList{} << "bin/fonts";
        // With no bundle anywhere the answer is still a path, the one beside the program, although
        // nothing exists there.
        QTest::newRow("neither names the build's folder")
            << QStringList{} << QStringList{} << "bin/fonts";
        // The plain file occupies the preferred place, so a lookup that only asked whether the
        // path exists would stop at it.
        QTest::newRow("a file named fonts is no bundle")
            << QStringList{"share/glimmora/fonts"} << QStringList{"bin/fonts"}
            << "share/glimmora/fonts";
    }

    void findsTheBundle() {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Made for every row, since a row may list no folder under bin and QFile does not create
        // missing parents.
        QVERIFY(QDir(root.path()).mkpath("bin"));
        for (const QString& folder : folders) {
            QVERIFY(QDir(root.path()).mkpath(folder));
        }
        for (const QString& name : files) {
            QFile file(root.filePath(name));
            // Opening for writing is enough to create the empty file.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(DesignFonts::bundleFolderFor(root.filePath("bin")),
                 QDir::cleanPath(root.filePath(expected)));
    }
};

QTEST_GUILESS_MAIN(TestDesignFonts)
#include "test_design_fonts.moc"
