/*
 * Works CreateEventPage through its own widgets: clicks and typed keys go in, and field errors,
 * shown values and the page's signals are checked. shown() opens a page over the fake dialogs that
 * init renews for each test, so a test that picks a folder puts its answer in m_dialogs before it
 * clicks the location button. Several tests also save pictures of the page or its date dialog to
 * the screenshot folder; these are written for viewing and not compared with anything.
 */
#include "event/event_files.h"
#include "support/fake_file_dialogs.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "ui/create_event/create_event_page.h"
#include "ui/create_event/create_picker_face.h"
#include "ui/create_event/create_picker_field.h"
#include "ui/create_event/create_text_field.h"
#include "ui/create_event/event_date_dialog.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/theme.h"
#include "ui/kit/toggle_switch.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

class TestCreateEventPage : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Shared with the page, so a test can give the dialogs their answers from outside.
    std::shared_ptr<FakeFileDialogs> m_dialogs;

    // Waits until the page is really on screen, as focus and painting depend on it, and returns
    // null if that doesn't happen in time. The height stays the same, so only the width changes
    // the layout.
    std::unique_ptr<CreateEventPage> shown(int width) {
        auto page = std::make_unique<CreateEventPage>(m_dialogs);
        page->resize(width, 860);
        page->show();
        // The move is spelled out because a local inside a conditional expression isn't moved
        // implicitly, and a unique_ptr can't be copied.
        return QTest::qWaitForWindowExposed(page.get()) ? std::move(page) : nullptr;
    }

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void init() {
        QVERIFY(m_dir.isValid());
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        QFile::remove(EventFiles::lastEventLocationFile());
        // A new object for each test, so answers left unused by one can't reach the next.
        m_dialogs = std::make_shared<FakeFileDialogs>();
    }

    // Escape leaves the screen as its back control does, from a field too.
    void escapeGoesBack() {
        const auto page = shown(1000);
        page->activateWindow();
        // A widget gets keyboard focus only in an active window, so the test waits for that before
        // it calls setFocus.
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QSignalSpy back(page.get(), &CreateEventPage::backRequested);
        page->eventNameField()->input()->setFocus();
        // The key goes to the line edit, so the page has to react although a child has the focus.
        // Exactly one signal is expected, which also rules out handling the key twice.
        QTest::keyClick(page->eventNameField()->input(), Qt::Key_Escape);
        QCOMPARE(back.size(), 1);
    }

    void anEmptyPressShowsEveryErrorAndTypingClearsIt() {
        const auto page = shown(1000);
        QSignalSpy design(page.get(), &CreateEventPage::designSetupRequested);
        page->createButton()->click();
        QCOMPARE(design.size(), 0);
        QCOMPARE(page->eventNameField()->error(), QStringLiteral("Please enter an event name"));
        QCOMPARE(page->clientNameField()->error(), QStringLiteral("Please enter a client name"));
        QCOMPARE(page->dateField()->error(), QStringLiteral("Please select an event date"));
        QCOMPARE(page->locationField()->error(), QStringLiteral("Please choose a save location"));
        QTest::keyClicks(page->eventNameField()->input(), QStringLiteral("G"));
        QVERIFY(page->eventNameField()->error().isEmpty());
        // The two blanks are really typed, but the name still counts as missing.
        QTest::keyClicks(page->clientNameField()->input(), QStringLiteral("  "));
        QVERIFY(!page->clientNameField()->error().isEmpty());
    }

    void theDatePickerIsBoundedAndCancelChangesNothing() {
        const auto page = shown(1000);
        page->dateField()->face()->click();
        // The click returns while the dialog is still open, which is what lets the test reach it
        // here.
        EventDateDialog* dialog = page->dateDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->calendar()->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(dialog->calendar()->maximumDate(), QDate(2100, 1, 1));
        // Weekends in the theme's text colour, not the toolkit's red.
        QCOMPARE(dialog->calendar()->weekdayTextFormat(Qt::Sunday).foreground().color(),
                 Theme::color(Theme::textPrimary));
        // A date is selected before the dialog is rejected, so that cancelling has something to
        // throw away.
        dialog->calendar()->setSelectedDate(QDate(2026, 3, 5));
        QTest::qWait(50);
        QVERIFY(dialog->grab().save(
            QDir(screenshotFolder()).filePath(QStringLiteral("create_event_date_dialog.png"))));
        dialog->reject();
        QVERIFY(page->dateField()->value().isEmpty());
        page->dateField()->face()->click();
        // The dialog is fetched again after the second click, as the pointer from the first
        // opening needn't be valid any more.
        page->dateDialog()->calendar()->setSelectedDate(QDate(2026, 3, 5));
        page->dateDialog()->accept();
        QCOMPARE(page->dateField()->value(), QStringLiteral("5/3/2026"));
    }

    void aCompletePressHandsOnTheDetails() {
        const QString location = m_dir.filePath(QStringLiteral("events"));
        QDir().mkpath(location);
        // Has to be in place before the location button is clicked below.
        m_dialogs->answers = {location};
        const auto page = shown(1000);
        QTest::keyClicks(page->eventNameField()->input(), QStringLiteral(" Spring Gala "));
        QTest::keyClicks(page->clientNameField()->input(), QStringLiteral("Ada"));
        // Set on the controller, past the dialog, which has its own test above.
        page->controller().setEventDate(QDate(2026, 3, 5));
        page->locationField()->button()->click();
        // The folder arrives through an asynchronous task, so the value is polled for instead of
        // read right after the click.
        QTRY_COMPARE(page->locationField()->value(), location);
        page->phoneSwitch()->click();
        QSignalSpy design(page.get(), &CreateEventPage::designSetupRequested);
        page->createButton()->click();
        QCOMPARE(design.size(), 1);
        // The details travel as the signal's first argument, wrapped in a QVariant by the spy.
        const auto details = design.first().first().value<NewEventDetails>();
        QCOMPARE(details.eventName, QStringLiteral("Spring Gala"));
        QVERIFY(details.collectPhoneNumber);
        QVERIFY(QDir(location).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

        // The same name again, once its folder exists: refused under the name, in red.
        QDir().mkpath(QDir(location).filePath(QStringLiteral("Spring Gala")));
        // The fields still hold what the first press used, so the new folder is the only
        // difference. The signal count staying at 1 shows that this press handed nothing on.
        page->createButton()->click();
        QCOMPARE(design.size(), 1);
        QCOMPARE(page->eventNameField()->error(),
                 QStringLiteral("An event folder with this name already exists."));
        QTest::qWait(50);
        QVERIFY(page->grab().save(
            QDir(screenshotFolder()).filePath(QStringLiteral("create_event_name_taken.png"))));
    }

    // Each row's name is also its picture's file name, for example create_event_640_errors.png.
    void screenshots_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("attempted");
        QTest::newRow("create_event_1000") << 1000 << false;
        QTest::newRow("create_event_1000_errors") << 1000 << true;
        QTest::newRow("create_event_640_errors") << 640 << true;
    }
    void screenshots() {
        QFETCH(int, width);
        QFETCH(bool, attempted);
        const auto page = shown(width);
        // With only the event name filled in, the press leaves three fields in error beside one
        // that is in order, so a single picture shows both looks.
        if (attempted) {
            QTest::keyClicks(page->eventNameField()->input(), QStringLiteral("Spring Gala"));
            page->createButton()->click();
        } else {
            QTest::keyClicks(page->eventNameField()->input(), QStringLiteral("Spring Gala"));
            QTest::keyClicks(page->clientNameField()->input(), QStringLiteral("Ada Lovelace"));
            page->controller().setEventDate(QDate(2026, 3, 5));
        }
        // Gives pending layout and painting a moment before the page is grabbed.
        QTest::qWait(50);
        QVERIFY(page->grab().save(
            QDir(screenshotFolder())
                .filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"))));
    }
};

QTEST_MAIN(TestCreateEventPage)
#include "test_create_event_page.moc"
