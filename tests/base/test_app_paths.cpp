/*
 * Pins down how paths are joined and compared, with the expected result of each platform written
 * next to the other. Each data row carries both answers and the test picks the one for the system
 * it runs on, so a row has to be right for both even though one run checks only half of it.
 */
#include "base/app_paths.h"

#include <QTest>

using namespace glimmora;

namespace {

#ifdef Q_OS_WIN
// An ordinary constant instead of #ifdef in the tests, so both expectations are compiled
// everywhere.
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

} // namespace

class TestAppPaths : public QObject {
    Q_OBJECT

private slots:
    // One form per platform: Qt's "/" paths (dialogs, QDir) joined on Windows come out with
    // backslashes only.
    void joinPathKeepsOneForm_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("windowsPath");
        QTest::addColumn<QString>("otherPath");
        QTest::newRow("Qt's form") << "C:/Users/Ada/AppData/Roaming"
                                   << "QuorvelEvent"
                                   << "C:\\Users\\Ada\\AppData\\Roaming\\QuorvelEvent"
                                   << "C:/Users/Ada/AppData/Roaming/QuorvelEvent";
        // Away from Windows the backslash is an ordinary character, so the base is kept as it is
        // and joined with "/".
        QTest::newRow("native form") << "C:\\Events"
                                     << "Gala"
                                     << "C:\\Events\\Gala"
                                     << "C:\\Events/Gala";
        // The separator already there is reused: "C:/Events/" and "Gala" must not give
        // "C:/Events//Gala".
        QTest::newRow("trailing separator") << "C:/Events/"
                                            << "Gala"
                                            << "C:\\Events\\Gala"
                                            << "C:/Events/Gala";
        // The separator inside the name is converted along with the joining one.
        QTest::newRow("name with a folder") << "C:/Events"
                                            << "Gala/Photos"
                                            << "C:\\Events\\Gala\\Photos"
                                            << "C:/Events/Gala/Photos";
        // An empty base adds no separator. "/Photos" would turn a relative name into a path from
        // the root.
        QTest::newRow("no base") << ""
                                 << "Photos"
                                 << "Photos"
                                 << "Photos";
    }

    void joinPathKeepsOneForm() {
        QFETCH(QString, base);
        QFETCH(QString, name);
        QFETCH(QString, windowsPath);
        QFETCH(QString, otherPath);
        QCOMPARE(joinPath(base, name), windows ? windowsPath : otherPath);
    }

    void samePathComparesPathsNotTexts_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("onWindows");
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("identical") << "/srv/Events/Gala"
                                   << "/srv/Events/Gala" << true << true;
        QTest::newRow("trailing separator") << "/srv/Events/Gala/"
                                            << "/srv/Events/Gala" << true << true;
        // "." is dropped and "x/.." cancels out, which leaves /srv/Events/Gala.
        QTest::newRow("dot parts") << "/srv/Events/./x/../Gala"
                                   << "/srv/Events/Gala" << true << true;
        // Covers the drive letter as well as the folder names.
        QTest::newRow("letter case") << "C:/Events/Gala"
                                     << "c:/events/GALA" << true << false;
        // A backslash is a separator on Windows only; elsewhere it may be part of a name.
        QTest::newRow("separators") << "C:\\Events\\Gala"
                                    << "C:/Events/Gala" << true << false;
        QTest::newRow("mixed separators") << "C:/Events\\Gala"
                                          << "C:\\Events\\Gala" << true << false;
        // One path is the beginning of the other, so a comparison by prefix would wrongly call
        // them the same.
        QTest::newRow("other folder") << "/srv/Events/Gala"
                                      << "/srv/Events/Gala 2" << false << false;
    }

    void samePathComparesPathsNotTexts() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, onWindows);
        QFETCH(bool, elsewhere);
        QCOMPARE(samePath(a, b), windows ? onWindows : elsewhere);
        // The answer must not depend on which path comes first, so each row is checked both ways
        // round.
        QCOMPARE(samePath(b, a), windows ? onWindows : elsewhere);
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"
