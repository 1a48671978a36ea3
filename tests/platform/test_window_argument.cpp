/*
 * Checks which window arguments isLiveWallWindowArgument accepts: a JSON object whose type is the
 * text live_wall.
 */
#include "platform/window_argument.h"

#include <QTest>

using namespace glimmora;

class TestWindowArgument : public QObject {
    Q_OBJECT

private slots:
    void decidesTheKindOfWindow_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("liveWall");
        QTest::newRow("empty") << "" << false;
        // Arguments that are blank or not JSON must give a plain false.
        QTest::newRow("blank") << "  " << false;
        QTest::newRow("object without type") << "{}" << false;
        QTest::newRow("not json") << "live_wall" << false;
        // Holding the right word is not enough; it must be the value of type.
        QTest::newRow("array") << "[\"live_wall\"]" << false;
        QTest::newRow("other type") << "{\"type\":\"dashboard\"}" << false;
        QTest::newRow("type not text") << "{\"type\":1}" << false;
        // Further members, such as eventFolderPath, do not change the answer.
        QTest::newRow("live wall") << "{\"type\":\"live_wall\",\"eventFolderPath\":\"x\"}" << true;
    }
    void decidesTheKindOfWindow() {
        QFETCH(QString, argument);
        QFETCH(bool, liveWall);
        QCOMPARE(isLiveWallWindowArgument(argument), liveWall);
    }
};

QTEST_GUILESS_MAIN(TestWindowArgument)
#include "test_window_argument.moc"
