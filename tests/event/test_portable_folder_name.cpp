#include "event/event_files.h"
#include "event/portable_folder_name.h"

#include <QTest>

using namespace glimmora;

class TestPortableFolderName : public QObject {
    Q_OBJECT

private slots:
    // The event name as typed; the rule sees the folder name made from it.
    void namesWindowsCannotHoldAreRefused_data() {
        QTest::addColumn<QString>("eventName");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "Spring Gala 2026" << false;
        QTest::newRow("device name") << "CON" << true;
        QTest::newRow("device name in lower case") << "nul" << true;
        QTest::newRow("device name with an extension") << "con.txt" << true;
        QTest::newRow("device name before blanks and a dot") << "Aux .party" << true;
        QTest::newRow("printer port") << "LPT1" << true;
        QTest::newRow("serial port") << "com9" << true;
        QTest::newRow("serial port with a superscript") << "COM\u00B9" << true;
        QTest::newRow("device name inside a longer word") << "Console Launch" << false;
        QTest::newRow("port without its digit") << "COM" << false;
        QTest::newRow("port with two digits") << "COM10" << false;
        QTest::newRow("device name after a word") << "Party CON" << false;
        QTest::newRow("control character") << "Gala\x01Night" << true;
        QTest::newRow("escape character") << "Gala\x1b" << true;
        // Made usable by the folder name's own rule.
        QTest::newRow("reserved characters") << "My:Event?" << false;
        QTest::newRow("trailing dots and blanks") << "Party. . ." << false;
        QTest::newRow("tabs and line breaks") << "Gala\tNight\n2026" << false;
    }

    void namesWindowsCannotHoldAreRefused() {
        QFETCH(QString, eventName);
        QFETCH(bool, refused);
        const std::optional<QString> refusal =
            PortableFolderName::refusal(EventFiles::sanitizeFolderName(eventName));
        QCOMPARE(refusal.has_value(), refused);
    }

    // The deepest file is a photo record being written, with the longest submission id.
    void pathsLongerThanWindowsTakesAreRefused_data() {
        QTest::addColumn<QString>("saveLocation");
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<bool>("refused");
        QTest::newRow("short") << "C:/Events" << 20 << false;
        QTest::newRow("longest that fits") << "C:/Events" << 105 << false;
        QTest::newRow("one too long") << "C:/Events" << 106 << true;
        QTest::newRow("trailing separator not counted") << "C:\\Events\\" << 105 << false;
        QTest::newRow("deep location") << "C:/" + QString(200, u'd') << 10 << true;
    }

    void pathsLongerThanWindowsTakesAreRefused() {
        QFETCH(QString, saveLocation);
        QFETCH(int, nameLength);
        QFETCH(bool, refused);
        const QString name(nameLength, u'n');
        QCOMPARE(PortableFolderName::refusal(name, saveLocation).has_value(), refused);
        QCOMPARE(PortableFolderName::deepestPath(name, saveLocation).size() >
                     PortableFolderName::longestPath,
                 refused);
        QVERIFY(!PortableFolderName::refusal(name).has_value());
    }
};

QTEST_GUILESS_MAIN(TestPortableFolderName)
#include "test_portable_folder_name.moc"
