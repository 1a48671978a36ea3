/*
 * Drives a ScreenStack through push, pop and replaceAll and checks after each which screen is on
 * top and which remain. Removed screens are expected to die by deferred delete, so the tests hold
 * them in a QPointer, which turns null on destruction, and call flushDeletes before looking.
 * LeavingScreen covers the case where the pop comes from inside the removed screen's own code.
 */
#include "ui/shell/screen_stack.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;

namespace {

// A screen that keeps using itself after asking to leave, as a button does
// while it finishes handling a click.
class LeavingScreen : public QWidget {
    Q_OBJECT

public:
    LeavingScreen() : note(new QLabel(this)) {}

    // Touches its own members after the signal. A slot that deleted the screen on the spot would
    // leave these two writes working on freed memory.
    void leave() {
        emit leaveRequested();
        note->setText(QStringLiteral("left"));
        leftCount += 1;
    }

    QLabel* note;
    int leftCount = 0;

signals:
    void leaveRequested();
};

// A deferred delete waits for an event loop, and a test function does not return to one by itself.
// The null receiver means the pending deletes of all objects in this thread are carried out.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestScreenStack : public QObject {
    Q_OBJECT

private slots:
    void emptyStackHasNothingToPop() {
        ScreenStack stack;
        QCOMPARE(stack.top(), nullptr);
        QVERIFY(!stack.canPop());
        QVERIFY(!stack.pop());
    }

    void pushShowsTheNewScreenOnTop() {
        ScreenStack stack;
        auto* home = new QWidget;
        auto* next = new QWidget;
        stack.push(home);
        QCOMPARE(stack.top(), home);
        QCOMPARE(stack.currentWidget(), home);
        // The stack becomes the parent, so the plain pointers in these tests need no delete.
        QCOMPARE(home->parent(), &stack);
        QVERIFY(!stack.canPop());

        stack.push(next);
        QCOMPARE(stack.top(), next);
        QCOMPARE(stack.currentWidget(), next);
        QVERIFY(stack.canPop());
    }

    void popReturnsToTheScreenBelowAndDeletesTheTop() {
        ScreenStack stack;
        auto* home = new QWidget;
        QPointer<QWidget> next = new QWidget;
        stack.push(home);
        stack.push(next);

        QVERIFY(stack.pop());
        QCOMPARE(stack.top(), home);
        QCOMPARE(stack.currentWidget(), home);
        // The count drops at once, although the widget itself lives until the deletes are flushed.
        QCOMPARE(stack.count(), 1);
        flushDeletes();
        QVERIFY(next.isNull());
    }

    void popKeepsTheLastScreen() {
        ScreenStack stack;
        QPointer<QWidget> home = new QWidget;
        stack.push(home);
        QVERIFY(!stack.pop());
        // Flushed before the checks, so that a delete queued by the refused pop would show up
        // here.
        flushDeletes();
        QCOMPARE(stack.top(), home.data());
        QVERIFY(!home.isNull());
    }

    void popFromTheTopScreensOwnSignalIsSafe() {
        ScreenStack stack;
        stack.push(new QWidget);
        QPointer<LeavingScreen> screen = new LeavingScreen;
        stack.push(screen);
        // Both objects live in one thread, so the slot runs directly: pop happens inside leave(),
        // before the note is set.
        connect(screen, &LeavingScreen::leaveRequested, &stack, &ScreenStack::pop);

        screen->leave();
        // Still alive once its own handler has returned, then gone.
        QVERIFY(!screen.isNull());
        QCOMPARE(screen->leftCount, 1);
        QCOMPARE(stack.count(), 1);
        QVERIFY(stack.top() != screen.data());
        flushDeletes();
        QVERIFY(screen.isNull());
    }

    void replaceAllLeavesOnlyTheNewScreen() {
        ScreenStack stack;
        QPointer<QWidget> first = new QWidget;
        QPointer<QWidget> second = new QWidget;
        auto* fresh = new QWidget;
        stack.push(first);
        stack.push(second);

        stack.replaceAll(fresh);
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.top(), fresh);
        QCOMPARE(stack.currentWidget(), fresh);
        QVERIFY(!stack.canPop());
        flushDeletes();
        QVERIFY(first.isNull());
        QVERIFY(second.isNull());
    }

    void replaceAllWithAScreenAlreadyStackedKeepsIt() {
        ScreenStack stack;
        QPointer<QWidget> home = new QWidget;
        QPointer<QWidget> next = new QWidget;
        stack.push(home);
        stack.push(next);

        // The kept screen is also one of the stacked ones, so clearing the stack must pass over
        // it.
        stack.replaceAll(home);
        flushDeletes();
        QVERIFY(!home.isNull());
        QVERIFY(next.isNull());
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.top(), home.data());
    }
};

QTEST_MAIN(TestScreenStack)
#include "test_screen_stack.moc"
