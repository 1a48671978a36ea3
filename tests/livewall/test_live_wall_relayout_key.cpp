/*
 * Feeds scripted key events and a clock set by the test to the handler for the R key, and checks
 * which of them ask for a relayout. One press can arrive twice, once from each listener, so after
 * an accepted press the handler swallows further ones until 250 ms have passed. Repeats, releases
 * and other keys are reported as not handled.
 */
#include "livewall/live_wall_relayout_key.h"

#include <QTest>

using namespace glimmora;

namespace {

using Action = LiveWallRelayoutKey::Action;
using Outcome = LiveWallRelayoutKey::Outcome;

// One key event as the wall sees it: when, which key, which action.
struct KeyStep {
    qint64 atMs;
    int key;
    Action action;
};

// Each step once, or twice for a press that both listeners deliver.
QList<KeyStep> pressesSeenTwice(const QList<qint64>& times) {
    QList<KeyStep> steps;
    for (const qint64 time : times) {
        // The release comes 80 ms after the press, so the given times must lie at least that far
        // apart for the clock to run forward.
        steps << KeyStep{time, Qt::Key_R, Action::Down} << KeyStep{time, Qt::Key_R, Action::Down}
              << KeyStep{time + 80, Qt::Key_R, Action::Up}
              << KeyStep{time + 80, Qt::Key_R, Action::Up};
    }
    return steps;
}

} // namespace

// Lets a test table carry the list in a column. The macro has to stand at global scope, after
// KeyStep is complete and before the first use.
Q_DECLARE_METATYPE(QList<KeyStep>)

class TestLiveWallRelayoutKey : public QObject {
    Q_OBJECT

private slots:
    void countsRelayouts_data() {
        QTest::addColumn<QList<KeyStep>>("steps");
        QTest::addColumn<int>("relayouts");
        QTest::newRow("one press seen by both listeners") << pressesSeenTwice({1000}) << 1;
        // Presses exactly 250 ms apart all count, while the row with 249 below shows the last
        // swallowed distance.
        QTest::newRow("four presses in a second") << pressesSeenTwice({0, 250, 500, 750}) << 4;
        // 0 counts, 200 is swallowed, 400 counts, 600 is only 200 after 400 and is swallowed, 800
        // counts: 3 in all.
        QTest::newRow("five presses in a second") << pressesSeenTwice({0, 200, 400, 600, 800}) << 3;
        QTest::newRow("press 249 ms after the last accepted") << pressesSeenTwice({0, 249}) << 1;
        // Guards against a last accepted time that starts at 0, which would make this press look
        // like a second delivery.
        QTest::newRow("first press at clock zero") << pressesSeenTwice({0}) << 1;
        QList<KeyStep> held{{0, Qt::Key_R, Action::Down}};
        // Repeats start at 500, past the 250 ms, so it is the action and not the time that keeps
        // them from counting.
        for (qint64 time = 500; time <= 3000; time += 33) {
            held << KeyStep{time, Qt::Key_R, Action::Repeat};
        }
        held << KeyStep{3010, Qt::Key_R, Action::Up};
        QTest::newRow("held key does not repeat") << held << 1;
        QTest::newRow("key up alone") << QList<KeyStep>{{0, Qt::Key_R, Action::Up}} << 0;
        QTest::newRow("other keys") << QList<KeyStep>{{0, Qt::Key_T, Action::Down},
                                                      {400, Qt::Key_Space, Action::Down},
                                                      {800, Qt::Key_Escape, Action::Down}}
                                    << 0;
        // A swallowed press does not restart the 250 ms: 0 counts, 200 is swallowed, 260 counts.
        QTest::newRow("swallowed press keeps the last accepted time")
            << QList<KeyStep>{{0, Qt::Key_R, Action::Down},
                              {200, Qt::Key_R, Action::Down},
                              {260, Qt::Key_R, Action::Down}}
            << 2;
    }
    void countsRelayouts() {
        QFETCH(QList<KeyStep>, steps);
        QFETCH(int, relayouts);
        qint64 now = 0;
        // The handler reads now through the reference on each call, so now has to be set before
        // handle() and must outlive key.
        LiveWallRelayoutKey key([&now] { return now; });
        int counted = 0;
        for (const KeyStep& step : steps) {
            now = step.atMs;
            if (key.handle(step.key, step.action) == Outcome::Relayout) {
                ++counted;
            }
        }
        QCOMPARE(counted, relayouts);
    }

    void reportsWhatItHandled_data() {
        // The enums travel as int, which needs no meta-type declaration.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("outcome");
        QTest::newRow("R down") << int(Qt::Key_R) << int(Action::Down) << int(Outcome::Relayout);
        QTest::newRow("R repeat") << int(Qt::Key_R) << int(Action::Repeat)
                                  << int(Outcome::NotHandled);
        QTest::newRow("R up") << int(Qt::Key_R) << int(Action::Up) << int(Outcome::NotHandled);
        QTest::newRow("Q down") << int(Qt::Key_Q) << int(Action::Down) << int(Outcome::NotHandled);
    }
    void reportsWhatItHandled() {
        QFETCH(int, key);
        QFETCH(int, action);
        QFETCH(int, outcome);
        LiveWallRelayoutKey relayoutKey([] { return qint64(5000); });
        QCOMPARE(int(relayoutKey.handle(key, Action(action))), outcome);
    }

    void secondDeliveryOfAPressIsSwallowedAsHandled() {
        LiveWallRelayoutKey key([] { return qint64(0); });
        QCOMPARE(key.handle(Qt::Key_R, Action::Down), Outcome::Relayout);
        // The clock stands still, so no time has passed. Swallowed, unlike NotHandled, marks the
        // event as the wall's own.
        QCOMPARE(key.handle(Qt::Key_R, Action::Down), Outcome::Swallowed);
    }

    // Without a clock argument the handler uses its own, and the two calls must run within 250 ms
    // of each other.
    void worksWithTheRealClock() {
        LiveWallRelayoutKey key;
        QCOMPARE(key.handle(Qt::Key_R, Action::Down), Outcome::Relayout);
        QCOMPARE(key.handle(Qt::Key_R, Action::Down), Outcome::Swallowed);
    }
};

QTEST_GUILESS_MAIN(TestLiveWallRelayoutKey)
#include "test_live_wall_relayout_key.moc"
