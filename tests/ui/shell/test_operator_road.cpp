// The operator's whole road through the real application and its real widgets and pickers: a new
// event from the first click to a running dashboard that a guest's phone joins and uploads to, an
// export, then hold, load, resume, a restart, and close.
#include "base/json_values.h"
#include "design/design_fonts.h"
#include "event/event_files.h"
#include "export/event_export_service.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"
#include "support/design_fixtures.h"
#include "support/host_process.h"
#include "support/picker_operator.h"
#include "support/qr_reading.h"
#include "support/screenshots.h"
#include "support/server_test_client.h"
#include "support/test_support.h"
#include "ui/ai_setup/ai_image_setup_page.h"
#include "ui/ai_setup/ai_template_chooser_dialog.h"
#include "ui/ai_setup/ai_template_tile.h"
#include "ui/create_event/create_event_page.h"
#include "ui/create_event/create_picker_face.h"
#include "ui/create_event/create_picker_field.h"
#include "ui/create_event/create_text_field.h"
#include "ui/create_event/event_date_dialog.h"
#include "ui/dashboard/dashboard_confirm_dialog.h"
#include "ui/dashboard/event_dashboard_page.h"
#include "ui/design_setup/built_in_frame_thumbnail.h"
#include "ui/design_setup/design_preview.h"
#include "ui/design_setup/design_setup_page.h"
#include "ui/design_setup/shape_button.h"
#include "ui/design_setup/text_setting_group.h"
#include "ui/design_setup/upload_preview.h"
#include "ui/events/events_page.h"
#include "ui/events/load_event_card.h"
#include "ui/home/operator_home_page.h"
#include "ui/home/start_action_card.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/live_wall.h"
#include "ui/kit/theme.h"
#include "ui/shell/application_start.h"
#include "ui/shell/quorvel_event_app.h"
#include "ui/shell/screen_stack.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace glimmora;
using namespace glimmora::test;

// The whole road is a single test slot, because each step works on the event, files and server
// state that the step before it left behind.
class TestOperatorRoad : public QObject {
    Q_OBJECT

private:
    // Holds the settings, events, pictures and exports of the run, and removes them when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    // Counts up before use and is padded to two digits, so the files sort in the order of the
    // steps: road_01_home.png, road_02_create.png.
    int m_shot = 0;

    // A failed QVERIFY returns from this helper alone. The failure is recorded, but the calling
    // test carries on.
    void screenshot(QWidget* window, const QString& step) {
        QVERIFY(window->grab().save(
            QDir(screenshotFolder())
                .filePath(
                    QStringLiteral("road_%1_%2.png").arg(++m_shot, 2, 10, QChar(u'0')).arg(step))));
    }

    // Gives null when the top screen is of another type, so it serves both to fetch a page and to
    // wait for one. Pages are replaced along the way, so call it again after each change of
    // screen.
    template <typename Page> static Page* top(QuorvelEventApp& app) {
        return qobject_cast<Page*>(app.screens()->top());
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Redirected before the application is created, so that what it keeps under this folder
        // stays inside the temporary one and out of the real user's settings.
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        DesignFonts::registerBundled();
        Theme::apply(*qApp);
    }

    void fromTheFirstClickToAClosedEvent() {
        const QString location = m_dir.filePath(QStringLiteral("events"));
        QDir().mkpath(location);
        const quint16 port = freePort();
        // Declared before the window and used by reference in the services, so it has to outlive
        // both. The same object also serves the restarted application.
        ServerThread server(std::make_unique<LocalEventServer>(port));
        // The desktop's own pickers, answered with real key and mouse events.
        auto dialogs = std::make_shared<NativeFileDialogs>();
        const QString background = m_dir.filePath(QStringLiteral("pictures/stage.jpg"));
        QDir().mkpath(QFileInfo(background).absolutePath());
        QVERIFY(scenePhoto(1920, 1080).save(background, "JPG"));
        // Handed to the first window and again to the restarted one. The local address is fixed to
        // the loopback, so the join address leads back to this process.
        const ShellServices services{
            .stopServer =
                [&server] { return server.call([](LocalEventServer& s) { return s.stop(); }); },
            .serverThread = &server,
            .exports = std::make_shared<EventExportService>(),
            .dialogs = dialogs,
            .localAddress = []() -> QCoro::Task<QString> { co_return "127.0.0.1"; }};

        auto app = std::make_unique<QuorvelEventApp>(std::nullopt, services);
        app->resize(1280, 860);
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        screenshot(app.get(), "home");

        // Create Event: the form, a date from the picker, a location from the folder picker.
        QTest::mouseClick(top<OperatorHomePage>(*app)->createEventCard(), Qt::LeftButton);
        auto* create = top<CreateEventPage>(*app);
        QVERIFY(create);
        QTest::keyClicks(create->eventNameField()->input(), QStringLiteral("Spring Gala"));
        QTest::keyClicks(create->clientNameField()->input(), QStringLiteral("Ada Lovelace"));
        create->dateField()->face()->click();
        QVERIFY(create->dateDialog());
        create->dateDialog()->calendar()->setSelectedDate(QDate(2026, 3, 7));
        create->dateDialog()->accept();
        // The answer is arranged before the click, because the click may not return until the
        // picker has closed.
        answerNextPicker(PickerAnswer::Typed, location);
        create->locationField()->button()->click();
        // A picked folder is shown in the platform's own form.
        QTRY_COMPARE(create->locationField()->value(), QDir::toNativeSeparators(location));
        screenshot(app.get(), "create");
        create->createButton()->click();

        // Design: a background from the picker, a heart, its second built-in frame, a font for
        // the name.
        auto* design = top<DesignSetupPage>(*app);
        QVERIFY(design);
        answerNextPicker(PickerAnswer::Clicked, background);
        QTest::mouseClick(design->upload(DesignSetupController::Picture::Background),
                          Qt::LeftButton);
        // Both paths are cleaned first, so a different way of writing the same path does not fail
        // the comparison.
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir::cleanPath(design->controller().design().backgroundPath.value_or(QString())),
            QDir::cleanPath(background), 20000);
        // The heart is found by its value and not by its place in the row. It is chosen before the
        // frame, which is then taken from the thumbnails at index 1.
        for (ShapeButton* shape : design->shapeButtons()) {
            if (shape->shape() == PhotoShape::Heart) {
                shape->click();
            }
        }
        design->frameThumbnails().at(1)->click();
        QTRY_VERIFY_WITH_TIMEOUT(design->canvasLine().startsWith(QStringLiteral("Design canvas")),
                                 10000);
        QComboBox* font = design->nameGroup()->fontBox();
        // QComboBox emits activated for a user's choice and not when the index is set in code, so
        // the signal is sent by hand. The box's own index does not change, which is why the
        // expected font is read with itemText(2).
        emit font->activated(2);
        QCOMPARE(design->controller().design().nameFontFamily, font->itemText(2));
        QTRY_VERIFY(design->preview()->shownComposition());
        // The frame picture itself arrives from its own decode.
        QTest::qWait(600);
        screenshot(app.get(), "design");
        design->saveButton()->click();

        // AI setup is now the only screen.
        QTRY_VERIFY_WITH_TIMEOUT(top<AiImageSetupPage>(*app), 10000);
        // The home, create and design screens must be gone from the stack, not just covered.
        QCOMPARE(app->screens()->count(), 1);
        auto* ai = top<AiImageSetupPage>(*app);
        ai->chooseTemplateButton()->click();
        QVERIFY(ai->templateChooser());
        QTest::mouseClick(ai->templateChooser()->tile(QStringLiteral("astronaut")), Qt::LeftButton);
        QTRY_VERIFY(!ai->templateChooser());
        screenshot(app.get(), "ai_setup");
        QTest::mouseClick(ai->saveButton(), Qt::LeftButton);

        // The dashboard: server running, the QR code read off the screen and joined.
        QTRY_VERIFY_WITH_TIMEOUT(top<EventDashboardPage>(*app), 10000);
        auto* dashboard = top<EventDashboardPage>(*app);
        // The join address is optional and may still be missing when the dashboard first appears.
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->controller().joinUrl().has_value(), 10000);
        // The code is read from a picture of the window, so it must be scrolled fully into view.
        // The vertical margin of 200 keeps space around the button visible, and the short wait
        // lets the scrolled page repaint.
        dashboard->findChild<QScrollArea*>()->ensureWidgetVisible(dashboard->startButton(), 0, 200);
        QTest::qWait(200);
        const std::optional<QByteArray> code = readQrCode(app->grab().toImage());
        QVERIFY(code);
        QCOMPARE(QString::fromUtf8(*code), *dashboard->controller().joinUrl());
        // From here on the phone knows just what the code told it: the token and event id come
        // from the scanned query, and the device id from the reply to the join.
        const QUrlQuery query(QUrl(QString::fromUtf8(*code)));
        ServerTestClient phone(port);
        const HttpResult joined = phone.get(QStringLiteral("/join?") + query.toString());
        QCOMPARE(joined.status, 200);
        const QString deviceId = QString::fromStdString(
            Json::parse(joined.body.toStdString())["deviceId"].get<std::string>());
        const QString token = query.queryItemValue(QStringLiteral("token"));
        // The socket stays open during the upload, so the dashboard has one device to count as
        // well as one photo.
        TestDeviceSocket socket(port, token, deviceId);
        QVERIFY(socket.waitConnected());
        const QString eventId = query.queryItemValue(QStringLiteral("eventId"));
        QCOMPARE(phone
                     .upload(token, deviceId, eventId, QStringLiteral("Grace"),
                             QStringLiteral("What a night!"), encode(scenePhoto(800, 600), "jpg"))
                     .status,
                 200);
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->photoCount(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->deviceCount(), 1, 10000);
        LiveWall* preview = dashboard->findChild<LiveWall*>();
        // The photo count alone does not show that the picture was drawn; this waits until the
        // preview has painted it.
        QTRY_COMPARE_WITH_TIMEOUT(preview->scene().paintedPaths().size(), 1, 10000);
        dashboard->findChild<QScrollArea*>()->ensureWidgetVisible(preview);
        QTest::qWait(900);
        screenshot(app.get(), "dashboard");

        // Export into a folder chosen in the picker.
        const QString exports = m_dir.filePath(QStringLiteral("exports"));
        QDir().mkpath(exports);
        answerNextPicker(PickerAnswer::Typed, exports);
        click(dashboard->exportButton());
        const QString exported = QDir(exports).filePath(QStringLiteral("Spring Gala - Export"));
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(exported + QStringLiteral("/Display Photos")).entryList(QDir::Files).size(), 1,
            60000);
        // The display photo can appear before the export is finished. Waiting for the end allows
        // the guest list and the original to be checked without polling.
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->controller().isExporting(), 60000);
        QVERIFY(QFileInfo::exists(exported + QStringLiteral("/guest_data.csv")));
        QCOMPARE(QDir(exported + QStringLiteral("/Original Photos")).entryList(QDir::Files).size(),
                 1);

        // Hold: home again.
        click(dashboard->holdButton());
        // Holding asks for confirmation first, so the click on the button opens a dialog and this
        // one accepts it.
        click(dashboardDialogConfirm(*dashboard));
        QTRY_VERIFY_WITH_TIMEOUT(top<OperatorHomePage>(*app), 10000);
        // Holding the event also has to cut off the phone that is still connected.
        QVERIFY(socket.waitClosed());

        // Load Event finds the paused event in the remembered location.
        QTest::mouseClick(top<OperatorHomePage>(*app)->loadEventCard(), Qt::LeftButton);
        auto* events = top<EventsPage>(*app);
        QVERIFY(events);
        QTRY_COMPARE(events->cards().size(), 1);
        QCOMPARE(events->cards().first()->event().status(), EventStatus::Paused);
        screenshot(app.get(), "events");
        QTest::mouseClick(events->cards().first(), Qt::LeftButton, {}, QPoint(20, 20));
        // The earlier pointer belonged to the page that was left on hold, so the new page is
        // fetched before use.
        dashboard = top<EventDashboardPage>(*app);
        QVERIFY(dashboard);
        QCOMPARE(app->screens()->count(), 1);
        QTRY_COMPARE(dashboard->connectionText(), QStringLiteral("EVENT ON HOLD"));
        click(dashboard->resumeButton());
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->connectionText(),
                                  QStringLiteral("READY FOR CONNECTION"), 10000);

        // A restart reopens the running event's dashboard.
        app.reset();
        // The window is already gone and now the server stops too, so the restarted application
        // has to find the running event from what was saved.
        test::wait(server.call([](LocalEventServer& s) { return s.stop(); }));
        auto restarted = ApplicationStart::createWindow({}, services);
        auto* again = qobject_cast<QuorvelEventApp*>(restarted.get());
        QVERIFY(again);
        again->resize(1280, 860);
        again->show();
        QVERIFY(QTest::qWaitForWindowExposed(again));
        dashboard = top<EventDashboardPage>(*again);
        QVERIFY(dashboard);
        // No event was passed to createWindow, so the name shows that it found the right one by
        // itself. The ready text below then means the stopped server is running again.
        QCOMPARE(dashboard->controller().event().eventName(), QStringLiteral("Spring Gala"));
        QTRY_COMPARE_WITH_TIMEOUT(dashboard->connectionText(),
                                  QStringLiteral("READY FOR CONNECTION"), 10000);
        screenshot(again, "restarted");

        // Close, for good.
        click(dashboard->closeButton());
        click(dashboardDialogConfirm(*dashboard));
        QTRY_VERIFY_WITH_TIMEOUT(top<OperatorHomePage>(*again), 10000);
        // Read from the event's folder and not from the window, to prove that the closing was
        // saved.
        QCOMPARE(EventFiles::listEvents(location).first().status(), EventStatus::Closed);
        restarted.reset();
        test::wait(server.call([](LocalEventServer& s) { return s.stop(); }));
    }

private:
    // Accepts null, so that a dialog that did not open is reported as a failed check and not as a
    // crash.
    static void click(DashboardButton* button) {
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // Null when no dialog is open; click() turns that into a test failure.
    static DashboardButton* dashboardDialogConfirm(EventDashboardPage& page) {
        return page.openDialog() ? page.openDialog()->confirmButton() : nullptr;
    }
};

QTEST_MAIN(TestOperatorRoad)
#include "test_operator_road.moc"
