/*
 * Builds one screen with the dashboard's buttons, cards, badges, tiles, QR code and notices, and
 * saves a picture of it for people to look at. Nothing compares the pixels: the checks cover the
 * window being shown, the two image outcomes and the saved file. Pictures load in the background,
 * so the test spies on both image tiles, shows the window, waits for them to settle, and then
 * raises the notices and grabs the screen.
 */
#include "support/screenshots.h"
#include "ui/dashboard/design_info_tile.h"
#include "ui/dashboard/event_status_badge.h"
#include "ui/dashboard/qr_code_view.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/dashboard_card.h"
#include "ui/kit/pill_badge.h"
#include "ui/kit/screen_notices.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace glimmora;

namespace {

// A small photo-like picture: a sky-to-sunset gradient with a dark band.
QString writeBackground(const QTemporaryDir& dir) {
    QImage image(640, 360, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int band = (y > 240 && y < 280) ? 60 : 0;
            // Integer steps from left to right and top to bottom: at x 320, y 180 the colour is
            // red 40 + 100, green 60 + 45, blue 180, and at x 320, y 260, inside the band, red 80,
            // green 125, blue 120.
            image.setPixel(x, y, qRgb(40 + x * 200 / 640 - band, 60 + y * 90 / 360, 180 - band));
        }
    }
    const QString path = dir.filePath(QStringLiteral("background.png"));
    image.save(path);
    return path;
}

} // namespace

class TestDashboardKitScreenshot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Theme::apply(*qApp); }

    void everyBuildingBlock() {
        // The folder is declared before the screen, so it outlives the tiles that load from it.
        QTemporaryDir dir;
        QWidget screen;
        screen.setAutoFillBackground(true);
        screen.resize(1180, 820);
        auto* column = new QVBoxLayout(&screen);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(14);

        // Buttons: every kind, normal, busy and without an action.
        const std::pair<DashboardButtonKind, QString> kinds[] = {
            {DashboardButtonKind::Primary, QStringLiteral("download")},
            {DashboardButtonKind::Secondary, QStringLiteral("refresh")},
            {DashboardButtonKind::Success, QStringLiteral("play_arrow")},
            {DashboardButtonKind::Warning, QStringLiteral("pause")},
            {DashboardButtonKind::Danger, QStringLiteral("stop")},
        };
        // Matched to the kinds above by position, so both lists must keep the same order and
        // length.
        const QString labels[] = {QStringLiteral("EXPORT DATA"), QStringLiteral("REFRESH"),
                                  QStringLiteral("RESUME EVENT"), QStringLiteral("HOLD EVENT"),
                                  QStringLiteral("CLOSE EVENT")};
        auto* buttons = new QGridLayout;
        buttons->setHorizontalSpacing(10);
        buttons->setVerticalSpacing(8);
        for (int i = 0; i < 5; ++i) {
            // Kinds run across and states down: i 3 with state 1 is the busy HOLD EVENT button in
            // column 3, row 1.
            for (int state = 0; state < 3; ++state) {
                auto* button = new DashboardButton(labels[i], kinds[i].second, kinds[i].first);
                if (state != 2) {
                    // An empty function still counts as an action; state 2 skips this call to get
                    // the button without one.
                    button->setAction([] {});
                }
                button->setBusy(state == 1);
                buttons->addWidget(button, state, i);
            }
        }
        column->addLayout(buttons);

        auto* cards = new QHBoxLayout;
        cards->setSpacing(8);

        // A highlighted card with badges and a QR code.
        auto* live =
            new DashboardCard(QStringLiteral("Mobile Connection"), QStringLiteral("qr_code"));
        live->setHighlighted(true);
        live->setBadge(new EventStatusBadge(EventStatus::Running));
        auto* open = new DashboardButton(QStringLiteral("OPEN LIVE WALL"), QString(),
                                         DashboardButtonKind::Primary);
        open->setAction([] {});
        live->setAction(open);
        auto* qrRow = new QHBoxLayout;
        auto* qr = new QrCodeView;
        qr->setText(QStringLiteral("http://192.168.1.20:8080/join?eventId=1765&generation=3&"
                                   "token=AbC-dEf_123&v=1"));
        qr->setFixedSize(174, 174);
        qrRow->addWidget(qr, 0, Qt::AlignTop);
        auto* badges = new QVBoxLayout;
        for (const EventStatus status :
             {EventStatus::Running, EventStatus::Paused, EventStatus::Closed}) {
            badges->addWidget(new EventStatusBadge(status));
        }
        badges->addStretch(1);
        qrRow->addLayout(badges);
        qrRow->addStretch(1);
        live->contentLayout()->addLayout(qrRow);
        // Stretch 11 here and 9 for the design card share the row 55 to 45, as far as the cards'
        // size limits allow.
        cards->addWidget(live, 11);

        // A plain card with two tiles.
        auto* design =
            new DashboardCard(QStringLiteral("Design Summary"), QStringLiteral("palette"));
        auto* edit = new DashboardButton(QStringLiteral("EDIT"), QStringLiteral("edit"),
                                         DashboardButtonKind::Secondary);
        edit->setAction([] {});
        design->setAction(edit);
        design->setBadge(new PillBadge(QStringLiteral("ENABLED"), Theme::color(Theme::live)));
        auto* shape = new DesignInfoTile(QStringLiteral("Shape"));
        shape->setIcon(QStringLiteral("crop_square"));
        shape->setValue(QStringLiteral("Rounded Rectangle"));
        auto* background = new DesignInfoTile(QStringLiteral("Background"));
        background->setValue(QStringLiteral("Selected"));
        // Connected before setImage(), so the signal can't slip by unnoticed.
        QSignalSpy settled(background, &DesignInfoTile::imageSettled);
        background->setImage(writeBackground(dir), DesignInfoTile::Fit::Fill);
        auto* logo = new DesignInfoTile(QStringLiteral("Logo"));
        logo->setValue(QStringLiteral("Selected, but the file has gone missing since"));
        QSignalSpy logoSettled(logo, &DesignInfoTile::imageSettled);
        // No file of this name is ever written, which gives the tile its broken image.
        logo->setImage(dir.filePath(QStringLiteral("missing.png")), DesignInfoTile::Fit::Contain);
        design->contentLayout()->addWidget(shape);
        design->contentLayout()->addWidget(background);
        design->contentLayout()->addWidget(logo);
        design->contentLayout()->addStretch(1);
        cards->addWidget(design, 9);
        column->addLayout(cards, 1);

        auto* notices = new ScreenNotices(&screen);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // QSignalSpy::wait() waits for a new signal and would time out if the tile had settled
        // while the window was being exposed, so signals that have already arrived are looked at
        // first.
        QVERIFY(!settled.isEmpty() || settled.wait(5000));
        QVERIFY(!logoSettled.isEmpty() || logoSettled.wait(5000));
        QVERIFY(background->hasThumbnail());
        QVERIFY(logo->showsBrokenImage());
        // Raised after the image waits, which may take up to five seconds each, so they don't use
        // up the notices' time.
        notices->showNotice(QStringLiteral("Server started"), ScreenNotices::Kind::Info, 60000);
        notices->showNotice(QStringLiteral("Export failed: The destination folder is read-only."),
                            ScreenNotices::Kind::Error, 60000);
        // Lets the event loop handle the layout and paint events that the notices caused before
        // the grab.
        QTest::qWait(50);

        const QImage shot = screen.grab().toImage();
        const QString file =
            QDir(test::screenshotFolder()).filePath(QStringLiteral("dashboard_kit.png"));
        QVERIFY(shot.save(file));
        qInfo().noquote() << "Screenshot:" << file;
    }
};

QTEST_MAIN(TestDashboardKitScreenshot)
#include "test_dashboard_kit_screenshot.moc"
