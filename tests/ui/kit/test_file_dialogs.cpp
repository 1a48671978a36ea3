// The desktop's own pickers, answered as an operator would with real key and mouse events: the
// choice made in the picker is the choice the screen gets.
#include "support/picker_operator.h"
#include "support/test_support.h"
#include "ui/kit/file_dialogs.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace glimmora;
using namespace glimmora::test;

// Lets a PickerAnswer be stored in a QVariant and used as a test table column. The macro belongs
// outside any namespace, hence the fully qualified name.
Q_DECLARE_METATYPE(glimmora::test::PickerAnswer)

class TestFileDialogs : public QObject {
    Q_OBJECT

private:
    // Deletes the directory and what the tests put in it when the test object is destroyed.
    QTemporaryDir m_dir;
    QWidget m_window;

    // This path and the picture's both contain a space, so an answer cut off at a space would fail
    // the comparisons.
    QString folder() const { return m_dir.filePath(QStringLiteral("Events Here")); }
    QString picture() const { return m_dir.filePath(QStringLiteral("Pictures/back ground.png")); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QDir().mkpath(folder());
        // The bytes need not be an image: the file is chosen by name, which has to match the
        // picker's *.png filter, and is not decoded here.
        writeFile(picture(), QByteArray("not really a picture"));
        m_window.resize(900, 700);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void aChosenFolderIsReturned_data() {
        QTest::addColumn<PickerAnswer>("how");
        QTest::newRow("typed") << PickerAnswer::Typed;
        QTest::newRow("clicked") << PickerAnswer::Clicked;
    }

    void aChosenFolderIsReturned() {
        QFETCH(PickerAnswer, how);
        NativeFileDialogs dialogs;
        // The answer is arranged before the picker is asked for, because wait comes back only with
        // the result.
        answerNextPicker(how, folder());
        const std::optional<QString> chosen =
            wait(dialogs.chooseFolder(&m_window, QStringLiteral("Choose Event Save Location")));
        QVERIFY(chosen);
        // Both sides are cleaned so that a trailing slash or doubled separator does not count as a
        // different folder.
        QCOMPARE(QDir::cleanPath(*chosen), QDir::cleanPath(folder()));
        QVERIFY(!openPicker());
    }

    void aChosenFileIsReturned_data() {
        QTest::addColumn<PickerAnswer>("how");
        QTest::newRow("typed") << PickerAnswer::Typed;
        QTest::newRow("clicked") << PickerAnswer::Clicked;
    }

    void aChosenFileIsReturned() {
        QFETCH(PickerAnswer, how);
        NativeFileDialogs dialogs;
        answerNextPicker(how, picture());
        const std::optional<QString> chosen =
            wait(dialogs.chooseFile(&m_window, QStringLiteral("Upload Background"),
                                    QStringLiteral("Images (*.png *.jpg *.jpeg)")));
        QVERIFY(chosen);
        QCOMPARE(QDir::cleanPath(*chosen), QDir::cleanPath(picture()));
    }

    void aSaveNameGetsItsSuffix_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("without suffix") << "Heart Template"
                                        << "Heart Template.png";
        // A suffix that was typed must not be added again: "Heart.png" stays as it is and does not
        // become "Heart.png.png".
        QTest::newRow("with suffix") << "Heart.png"
                                     << "Heart.png";
    }

    void aSaveNameGetsItsSuffix() {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        NativeFileDialogs dialogs;
        // Types the full path, so the result does not depend on the folder the picker starts in.
        answerNextPicker(PickerAnswer::Typed, m_dir.filePath(typed));
        const std::optional<QString> chosen = wait(
            dialogs.chooseSaveFile(&m_window, QStringLiteral("Save Heart Template"),
                                   QStringLiteral("Heart Template.png"), QStringLiteral("png")));
        QVERIFY(chosen);
        QCOMPARE(QDir::cleanPath(*chosen), QDir::cleanPath(m_dir.filePath(expected)));
    }

    void aCancelledPickerAnswersNothing() {
        NativeFileDialogs dialogs;
        answerNextPicker(PickerAnswer::Cancelled);
        // Cancelling gives an empty optional, which callers can tell apart from a chosen path.
        QVERIFY(!wait(dialogs.chooseFolder(&m_window, QStringLiteral("Choose"))));
        // Polled, since the picker may take a moment longer to go away than the answer takes to
        // arrive.
        QTRY_VERIFY(!openPicker());
    }

    void aSecondQuestionWhileOneIsOpenIsRefused() {
        NativeFileDialogs dialogs;
        // Kept without waiting, so the first question is still open when the second is asked.
        auto first = dialogs.chooseFolder(&m_window, QStringLiteral("First"));
        QTRY_VERIFY(openPicker());
        QFileDialog* open = openPicker();
        QVERIFY(!wait(dialogs.chooseFile(&m_window, QStringLiteral("Second"), QString())));
        // Still the first picker, and it still delivers its answer.
        QCOMPARE(openPicker(), open);
        // The test's own openPicker helper and the member of the same name must agree on which
        // picker is open.
        QCOMPARE(dialogs.openPicker(), open);
        answerNextPicker(PickerAnswer::Typed, folder());
        // Hands the pending first question over to wait; it must not be used after this.
        const std::optional<QString> chosen = wait(std::move(first));
        QVERIFY(chosen);
        QCOMPARE(QDir::cleanPath(*chosen), QDir::cleanPath(folder()));
    }

    void aPickerWhoseWindowClosesAnswersNothing() {
        NativeFileDialogs dialogs;
        // Created on the heap so that it can be deleted while its picker is still open.
        auto* window = new QWidget;
        window->show();
        auto asking = dialogs.chooseFolder(window, QStringLiteral("Choose"));
        QTRY_VERIFY(openPicker());
        delete window;
        // The pending question must still finish, with no answer, once its window is gone;
        // otherwise its caller would wait for a picker that no longer exists.
        QVERIFY(!wait(std::move(asking)));
        QVERIFY(!openPicker());
    }
};

QTEST_MAIN(TestFileDialogs)
#include "test_file_dialogs.moc"
