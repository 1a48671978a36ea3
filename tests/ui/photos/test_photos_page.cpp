/*
 * Drives the photo moderation screen with key presses, mouse clicks and menu actions, and checks
 * the outcome on the widgets and in the moderation state read back from the event folder. A test
 * first fills a PhotosFixture with photos and, where it needs a starting state, writes that too;
 * openPage then shows the page and waits until it has loaded. Effects that arrive later, such as a
 * file write, a decoded picture or a newly found photo, are polled with the QTRY macros. The tests
 * share a list of announced event ids, which is emptied before each one.
 */
#include "event/photo_moderation.h"
#include "photos_fixture.h"
#include "support/heif_fixtures.h"
#include "support/picture_comparison.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "ui/kit/back_button.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/loaded_picture.h"
#include "ui/kit/theme.h"
#include "ui/kit/toggle_switch.h"
#include "ui/photos/photo_large_view.h"
#include "ui/photos/photo_list_model.h"
#include "ui/photos/photo_thumbnails.h"
#include "ui/photos/photo_tile_delegate.h"
#include "ui/photos/photos_page.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

class TestPhotosPage : public QObject {
    Q_OBJECT

private:
    // Filled by the callback that openPage hands to the page. Keeping a list lets a test check the
    // id and the number of calls in one comparison.
    QStringList m_announced;

    // The fixture has to outlive the returned page, which works on its folder. The tests declare
    // the fixture first, so the page is destroyed before it. The callback captures this test
    // object, which outlives both.
    std::unique_ptr<PhotosPage> openPage(const PhotosFixture& event, int width = 1200) {
        auto page = std::make_unique<PhotosPage>(
            QStringLiteral("event-1"), QStringLiteral("Summer Launch"), event.folder(),
            [this](const QString& eventId) { m_announced.append(eventId); });
        page->resize(width, 820);
        page->show();
        page->activateWindow();
        // On failure QVERIFY executes a plain return, which would not compile in a function that
        // returns a pointer, so a lambda takes it. A failure is recorded but the page is still
        // returned. The window must be active because hasFocus is false for a widget in an
        // inactive window.
        [&] { QVERIFY(QTest::qWaitForWindowActive(page.get())); }();
        // The tests use the current photo and the tile rectangles straight away, and those need
        // the loaded list.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(page->controller().isLoaded(), 10000); }();
        return page;
    }

    // The picture's middle as the tile shows it.
    static QColor pictureColour(PhotosPage& page, int row) {
        // Adds up three offsets: the tile in the viewport, the picture in the tile, and a point 30
        // right and 120 down in the picture. With a tile at (220, 0) and a picture at (10, 10)
        // inside it, the pixel read is (260, 130).
        const QRect tile = page.view()->visualRect(page.controller().model()->index(row));
        const QPoint middle =
            tile.topLeft() + page.tiles()->pictureRect().topLeft() + QPoint(30, 120);
        // The viewport is grabbed and not the view, because visualRect answers in viewport
        // coordinates. The grab renders afresh on every call, so polling this function sees later
        // changes.
        return page.view()->viewport()->grab().toImage().pixelColor(middle);
    }

private slots:
    void initTestCase() { Theme::apply(*qApp); }
    // One test object runs all the tests, so ids left by one would otherwise show up in the next.
    void init() { m_announced.clear(); }

    void keysMoveHideAndApprove() {
        PhotosFixture event;
        const QString older = event.addPhoto(QStringLiteral("older"), 1);
        const QString newer = event.addPhoto(QStringLiteral("newer"), 2);
        PhotoModerationState state;
        state.approvalRequired = true;
        // Only the newer photo is approved, so it starts as shown while the older one starts as
        // waiting.
        state.approved = {newer};
        PhotoModeration::write(event.folder(), state);
        auto page = openPage(event);
        QListView* view = page->view();
        QVERIFY(view->hasFocus());
        // The page starts on the newest photo, and Right moves towards older ones.
        QCOMPARE(page->currentPhoto(), newer);

        QTest::keyClick(view, Qt::Key_H);
        // The key press may return before the change is on disk, so the file is read again until
        // the name appears.
        QTRY_VERIFY_WITH_TIMEOUT(PhotoModeration::read(event.folder()).state.hidden.contains(newer),
                                 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_announced, QStringList{QStringLiteral("event-1")}, 10000);
        // The newer photo is approved but hidden, the older one is not yet approved: two photos,
        // one hidden, one waiting.
        QCOMPARE(page->summaryText(), QStringLiteral("2 photos · 1 hidden · 1 waiting"));

        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(page->currentPhoto(), older);
        // Compared as int so that a failed check prints both values as numbers.
        QCOMPARE(int(page->controller().status(older)), int(PhotoStatus::Waiting));
        QTest::keyClick(view, Qt::Key_A);
        QTRY_VERIFY_WITH_TIMEOUT(
            PhotoModeration::read(event.folder()).state.approved.contains(older), 10000);
        QCOMPARE(int(page->controller().status(older)), int(PhotoStatus::Shown));

        // Shown again with H; the first photo was approved, so it goes straight back.
        QTest::keyClick(view, Qt::Key_Left);
        QTest::keyClick(view, Qt::Key_H);
        QTRY_VERIFY_WITH_TIMEOUT(PhotoModeration::read(event.folder()).state.hidden.isEmpty(),
                                 10000);
        // Hiding must leave the approval in place. Had it been dropped, the photo would come back
        // as Waiting here, since approval is still required.
        QCOMPARE(int(page->controller().status(newer)), int(PhotoStatus::Shown));

        // Escape and the back button emit the same signal. The page does not close itself on it,
        // so the button can still be clicked after the key: one signal, then two.
        QSignalSpy back(page.get(), &PhotosPage::backRequested);
        QTest::keyClick(view, Qt::Key_Escape);
        QCOMPARE(back.size(), 1);
        page->backButton()->click();
        QCOMPARE(back.size(), 2);
    }

    // Every action has a control: the selection bar follows the clicked tile and moderates it.
    void theSelectionBarModeratesTheClickedPhoto() {
        PhotosFixture event;
        const QString older = event.addPhoto(QStringLiteral("older"), 1, QStringLiteral("Bea"));
        const QString newer = event.addPhoto(QStringLiteral("newer"), 2, QStringLiteral("Ada"));
        PhotoModerationState state;
        state.approvalRequired = true;
        state.approved = {newer};
        PhotoModeration::write(event.folder(), state);
        auto page = openPage(event);
        auto* hide = page->findChild<DashboardButton*>(QStringLiteral("hidePhotoButton"));
        auto* approve = page->findChild<DashboardButton*>(QStringLiteral("approvePhotoButton"));
        auto* view = page->findChild<DashboardButton*>(QStringLiteral("viewPhotoButton"));
        // findChild gives null for an object name that does not exist, so this check has to come
        // before the pointers are used.
        QVERIFY(hide && approve && view);
        QVERIFY(hide->isVisible() && view->isVisible());
        QCOMPARE(page->currentPhoto(), newer);
        // The selected photo is already approved, so there is nothing to approve yet.
        QVERIFY(!approve->isEnabled());

        // Row 1 is the older photo, as the newest comes first. The click goes to the viewport,
        // which is where an item view receives its mouse events and what the rectangle is relative
        // to.
        const QRect olderTile = page->view()->visualRect(page->controller().model()->index(1));
        QTest::mouseClick(page->view()->viewport(), Qt::LeftButton, {}, olderTile.center());
        QCOMPARE(page->currentPhoto(), older);
        QVERIFY(approve->isEnabled());
        QTest::mouseClick(approve, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            PhotoModeration::read(event.folder()).state.approved.contains(older), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!approve->isEnabled(), 10000);

        QCOMPARE(hide->label(), QStringLiteral("HIDE"));
        QTest::mouseClick(hide, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(PhotoModeration::read(event.folder()).state.hidden.contains(older),
                                 10000);
        // The label follows the state of the selected photo. Waiting for SHOW before the next
        // click makes sure that click brings the photo back.
        QTRY_COMPARE_WITH_TIMEOUT(hide->label(), QStringLiteral("SHOW"), 10000);
        QTest::mouseClick(hide, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(PhotoModeration::read(event.folder()).state.hidden.isEmpty(),
                                 10000);
        // The keys still reach the grid after a click on a button.
        QVERIFY(page->view()->hasFocus());
        QTest::keyClick(page->view(), Qt::Key_H);
        QTRY_VERIFY_WITH_TIMEOUT(PhotoModeration::read(event.folder()).state.hidden.contains(older),
                                 10000);
    }

    // The right click's menu holds the same actions as the bar, for the photo clicked.
    void theContextMenuModerates() {
        PhotosFixture event;
        const QString photo = event.addPhoto(QStringLiteral("one"), 1);
        auto page = openPage(event);
        // The menu is built but not opened, so the test does not block on it and can trigger its
        // actions directly. The unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(page->contextMenuFor(photo));
        auto* hide = menu->findChild<QAction*>(QStringLiteral("hideAction"));
        auto* approve = menu->findChild<QAction*>(QStringLiteral("approveAction"));
        auto* view = menu->findChild<QAction*>(QStringLiteral("viewAction"));
        QVERIFY(hide && approve && view);
        QCOMPARE(hide->text(), QStringLiteral("Hide"));
        // Approval is not required in this event, so a photo that is not hidden has nothing to
        // approve.
        QVERIFY(!approve->isEnabled());
        hide->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(PhotoModeration::read(event.folder()).state.hidden.contains(photo),
                                 10000);
        // A second menu is built because its texts and enabled states are expected to match the
        // photo at this moment. The photo is now hidden, which turns Hide into Show and enables
        // the approve action.
        std::unique_ptr<QMenu> again(page->contextMenuFor(photo));
        QCOMPARE(again->findChild<QAction*>(QStringLiteral("hideAction"))->text(),
                 QStringLiteral("Show"));
        QVERIFY(again->findChild<QAction*>(QStringLiteral("approveAction"))->isEnabled());
        again->findChild<QAction*>(QStringLiteral("viewAction"))->trigger();
        QVERIFY(page->showsLargeView());
    }

    // A double click shows the photo large with its whole name and message; the arrows go
    // through the photos, H hides there too, Escape closes the view and not the screen.
    void theLargeViewShowsTheWholePhotoAndText() {
        // Set before the page exists, so that local times drawn in the screenshot do not depend on
        // the machine's time zone.
        setLocalTimeZone("UTC0");
        PhotosFixture event;
        const QString longName = QStringLiteral("Maximiliana Evangelina Rodríguez-Castellanos");
        const QString longMessage =
            QStringLiteral("Congratulations to the whole team, this launch was amazing and I "
                           "will remember the fireworks over the river for a very long time!");
        // The long texts go on the older photo, which is not the one selected at the start. Seeing
        // them in the large view proves that it opened the tile that was double clicked.
        const QString older =
            event.addPhoto(QStringLiteral("older"), 1, longName, longMessage, QColor(40, 120, 220));
        const QString newer = event.addPhoto(QStringLiteral("newer"), 2);
        auto page = openPage(event, 1280);
        QSignalSpy back(page.get(), &PhotosPage::backRequested);
        PhotoLargeView* large = page->largeView();
        QVERIFY(!page->showsLargeView());

        const QRect olderTile = page->view()->visualRect(page->controller().model()->index(1));
        // A double click is a press and a release, then the second press as a double click.
        QTest::mouseClick(page->view()->viewport(), Qt::LeftButton, {}, olderTile.center());
        QTest::mouseDClick(page->view()->viewport(), Qt::LeftButton, {}, olderTile.center());
        QTRY_VERIFY(page->showsLargeView());
        QCOMPARE(large->fileName(), older);
        QCOMPARE(large->nameText(), longName);
        QCOMPARE(large->messageText(), longMessage);
        QCOMPARE(large->findChild<QLabel*>(QStringLiteral("largeViewStatus"))->text(),
                 QStringLiteral("ON WALL"));
        QVERIFY(large->hasFocus());
        // The picture is decoded after the view opens, so the size check and the screenshot wait
        // for it.
        QTRY_VERIFY_WITH_TIMEOUT(!large->picture().image().isNull(), 10000);
        // Much larger than a tile.
        QVERIFY(large->pictureBox().width() > 2 * page->tiles()->pictureRect().width());
        const QString path =
            QDir(screenshotFolder()).filePath(QStringLiteral("photos_large_view.png"));
        QVERIFY(page->grab().save(path));
        qInfo().noquote() << "screenshot:" << path;

        // The last photo has no next one.
        QVERIFY(!large->findChild<DashboardButton*>(QStringLiteral("largeViewNext"))->isEnabled());
        // Right on the last photo must do nothing, so the file name stays the same. Left then goes
        // from row 1 to row 0, and the grid's selection moves along with it.
        QTest::keyClick(large, Qt::Key_Right);
        QCOMPARE(large->fileName(), older);
        QTest::keyClick(large, Qt::Key_Left);
        QCOMPARE(large->fileName(), newer);
        QCOMPARE(page->currentPhoto(), newer);
        QTest::mouseClick(large->findChild<DashboardButton*>(QStringLiteral("largeViewNext")),
                          Qt::LeftButton);
        QCOMPARE(large->fileName(), older);

        // Moving away and back loads the picture again, so it is awaited before the lightness is
        // sampled as the reference for the faded one.
        QTRY_VERIFY_WITH_TIMEOUT(!large->picture().image().isNull(), 10000);
        const QPoint middle = large->pictureBox().center();
        const int shownLightness = large->grab().toImage().pixelColor(middle).lightness();
        // The photo's colour (40, 120, 220) has a lightness of (220 + 40) / 2 = 130. Drawn exactly
        // so, the pixel must fall below 100 once the photo is hidden.
        QTest::keyClick(large, Qt::Key_H);
        QTRY_VERIFY_WITH_TIMEOUT(PhotoModeration::read(event.folder()).state.hidden.contains(older),
                                 10000);
        // Faded as on its tile.
        QTRY_VERIFY(large->grab().toImage().pixelColor(middle).lightness() < shownLightness - 30);
        QTRY_COMPARE_WITH_TIMEOUT(
            large->findChild<DashboardButton*>(QStringLiteral("largeViewHide"))->label(),
            QStringLiteral("SHOW"), 10000);

        QTest::keyClick(large, Qt::Key_Escape);
        QVERIFY(!page->showsLargeView());
        // The large view takes Escape for itself; if the key also reached the page, the spy would
        // have counted a request to go back.
        QCOMPARE(back.size(), 0);
        QVERIFY(page->view()->hasFocus());
        QTest::keyClick(page->view(), Qt::Key_Return);
        QVERIFY(page->showsLargeView());
        // On the newest photo, a photo arriving meanwhile gives it a previous one.
        QTest::keyClick(large, Qt::Key_Left);
        QCOMPARE(large->fileName(), newer);
        auto* previous = large->findChild<DashboardButton*>(QStringLiteral("largeViewPrevious"));
        QVERIFY(!previous->isEnabled());
        // The new photo lands in front of the one on view. The previous button becomes enabled,
        // but the view must stay on its photo and not jump to the arrival.
        event.addPhoto(QStringLiteral("newest"), 3);
        QTRY_VERIFY_WITH_TIMEOUT(previous->isEnabled(), 10000);
        QCOMPARE(large->fileName(), newer);
        QTest::mouseClick(large->findChild<DashboardButton*>(QStringLiteral("largeViewClose")),
                          Qt::LeftButton);
        QVERIFY(!page->showsLargeView());
    }

    // The near-white photo has a lightness of 240. The gap between the two limits, above 200 and
    // below 140, leaves room for JPEG loss and keeps a half-updated tile from passing either
    // check.
    void aHiddenPhotoIsDrawnFaded() {
        PhotosFixture event;
        event.addPhoto(QStringLiteral("x"), 1, QStringLiteral("Ada"), QStringLiteral("Hi"),
                       QColor(240, 240, 240));
        auto page = openPage(event);
        QTRY_VERIFY_WITH_TIMEOUT(pictureColour(*page, 0).lightness() > 200, 10000);
        QTest::keyClick(page->view(), Qt::Key_H);
        QTRY_VERIFY_WITH_TIMEOUT(pictureColour(*page, 0).lightness() < 140, 10000);
    }

    void theSwitchTurnsApprovalOnAndOff() {
        PhotosFixture event;
        const QString present = event.addPhoto(QStringLiteral("present"), 1);
        auto page = openPage(event);
        ToggleSwitch* approval = page->approvalSwitch();
        QVERIFY(!approval->isChecked());
        approval->setFocus();
        QTest::keyClick(approval, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(PhotoModeration::read(event.folder()).state.approvalRequired,
                                 10000);
        // Switching approval on approves the photos already there, so none of them drops off the
        // wall. Checked without polling: once the flag can be read, the approvals must be there
        // too.
        QVERIFY(PhotoModeration::read(event.folder()).state.approved.contains(present));

        const QString late = event.addPhoto(QStringLiteral("late"), 2);
        QTRY_COMPARE_WITH_TIMEOUT(page->controller().photoCount(), 2, 10000);
        // This photo came after the switch, so it has to wait. Switching approval off shows it
        // without an approval of its own.
        QCOMPARE(int(page->controller().status(late)), int(PhotoStatus::Waiting));

        QTest::keyClick(approval, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!PhotoModeration::read(event.folder()).state.approvalRequired,
                                 10000);
        QCOMPARE(int(page->controller().status(late)), int(PhotoStatus::Shown));
        QVERIFY(!approval->isChecked());
    }

    void newPhotosKeepTheSelection() {
        PhotosFixture event;
        event.addPhoto(QStringLiteral("a"), 1);
        const QString second = event.addPhoto(QStringLiteral("b"), 2);
        auto page = openPage(event);
        QTest::keyClick(page->view(), Qt::Key_Right);
        const QString selected = page->currentPhoto();
        // Makes sure the key really moved the selection; otherwise the test would merely follow
        // the first row.
        QVERIFY(selected != second);
        // One photo arrives in front of the selected one and one behind it. The order goes from b,
        // a to c, b, a, early, so the selected photo moves from row 1 to row 2 and must stay
        // selected by name, not by row.
        event.addPhoto(QStringLiteral("c"), 3);
        event.addPhoto(QStringLiteral("early"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(page->controller().photoCount(), 4, 10000);
        QCOMPARE(page->currentPhoto(), selected);
    }

    void emptyAndDamaged() {
        PhotosFixture event;
        // Written before the page opens, so the first load already meets a file that is not JSON.
        // The page must still open, say so, and go on picking up photos.
        writeFile(event.moderationPath(), "not json");
        auto page = openPage(event);
        QVERIFY(page->showsEmptyState());
        QVERIFY(page->damagedText().startsWith(
            QStringLiteral("The moderation file could not be read, so nothing is hidden")));
        event.addPhoto(QStringLiteral("first"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!page->showsEmptyState(), 10000);
    }

    // An iPhone's HEIC, stored under the upload's ".jpg" name, fills its tile.
    void aHeicPhotoShowsItsPicture() {
        PhotosFixture event;
        const QString name = event.addPhoto(QStringLiteral("1"), 1);
        QImage picture(1200, 900, QImage::Format_RGB32);
        picture.fill(QColor(30, 170, 90));
        const QByteArray heic = heicFromPicture(picture);
        QVERIFY(!heic.isEmpty());
        // Overwrites the fixture's picture under the same name, so the decoder has to go by the
        // content and not by the ending.
        writeFile(QDir(event.photosFolder()).filePath(name), heic);
        auto page = openPage(event);
        QTRY_VERIFY_WITH_TIMEOUT(page->thumbnails()->cachedCount() == 1, 10000);
        // A cached thumbnail does not prove the tile was painted with it, so the colour is read as
        // well. It is compared loosely because the encoding loses some precision.
        QTRY_VERIFY_WITH_TIMEOUT(colorsNear(pictureColour(*page, 0), QColor(30, 170, 90)), 10000);
    }

    // Qt Test runs screenshots() once for each row here, with the row's width fetched by name.
    void screenshots_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1400") << 1400;
        QTest::newRow("900") << 900;
    }

    void screenshots() {
        QFETCH(int, width);
        setLocalTimeZone("UTC0");
        PhotosFixture event;
        const QStringList guests{QStringLiteral("Ada Lovelace"),  QStringLiteral("Bea"),
                                 QStringLiteral("Carlos Mendes"), QStringLiteral("Dana"),
                                 QStringLiteral("Émile"),         QStringLiteral("Farah")};
        QStringList names;
        // Guests repeat every six photos and every third message is the long one, starting with
        // the first. Hues step by 47 and wrap at 360, so photo 8 gets 376 - 360 = 16.
        for (int i = 0; i < 18; ++i) {
            names.append(event.addPhoto(QString::number(i), i, guests.at(i % guests.size()),
                                        i % 3 ? QStringLiteral("What a night!")
                                              : QStringLiteral("Congratulations to the whole "
                                                               "team, this launch was amazing"),
                                        QColor::fromHsv((i * 47) % 360, 150, 210)));
        }
        PhotoModerationState state;
        state.approvalRequired = true;
        // Photos 0 to 13 are approved and two of them hidden, which leaves 12 shown, 2 hidden and
        // 4 waiting. With the newest first, the first eight tiles, 17 down to 10, already contain
        // all three states.
        state.approved = QSet<QString>(names.begin(), names.begin() + 14);
        state.hidden = {names.at(13), names.at(10)};
        PhotoModeration::write(event.folder(), state);
        auto page = openPage(event, width);
        // No pending thumbnails would also be true before the first was requested, so a minimum
        // number of finished ones is required too.
        QTRY_VERIFY_WITH_TIMEOUT(page->thumbnails()->cachedCount() >= 8 &&
                                     page->thumbnails()->pendingCount() == 0,
                                 10000);
        QTest::qWait(200);
        const QString path =
            QDir(screenshotFolder()).filePath(QStringLiteral("photos_screen_%1.png").arg(width));
        QVERIFY(page->grab().save(path));
        qInfo().noquote() << "screenshot:" << path;
    }
};

// Creates the QApplication before the test object, so qApp is valid in initTestCase. The moc file
// is included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPhotosPage)
#include "test_photos_page.moc"
