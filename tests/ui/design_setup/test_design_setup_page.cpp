/*
 * Runs the design setup page in a real window and checks what clicks, keys and picked files do to
 * its design, its preview and the event it saves. Most slots get their page from shown() with
 * fresh details(), and file requests are answered from the fake dialogs in m_dialogs, so an answer
 * has to be queued before the click that asks for it. Picking, decoding and saving finish after
 * the click returns, which is why their results are awaited with the QTRY macros. Plain
 * comparisons are kept for what has to hold at once.
 */
#include "design/design_fonts.h"
#include "design/design_geometry.h"
#include "event/event_files.h"
#include "support/design_fixtures.h"
#include "support/fake_file_dialogs.h"
#include "support/screenshots.h"
#include "support/test_support.h"
#include "ui/design_setup/built_in_frame_thumbnail.h"
#include "ui/design_setup/design_preview.h"
#include "ui/design_setup/design_setup_page.h"
#include "ui/design_setup/shape_button.h"
#include "ui/design_setup/text_setting_group.h"
#include "ui/design_setup/upload_preview.h"
#include "ui/kit/back_button.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/loaded_picture.h"
#include "ui/kit/screen_notices.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace glimmora;
using namespace glimmora::test;

namespace {

using Picture = DesignSetupController::Picture;

// Where `inner` lies in `outer`'s coordinates.
QRect placed(const QWidget* inner, const QWidget* outer) {
    // mapTo() needs outer to be an ancestor of inner. QRect counts its last pixel, so a widget 100
    // wide at x = 32 has left() 32 and right() 131.
    return QRect(inner->mapTo(outer, QPoint(0, 0)), inner->size());
}

// A 1920 x 1080 wall background with fine lines and lettering, so blur shows at a glance.
QImage detailedBackground() {
    QImage picture = scenePhoto(1920, 1080);
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 2));
    // Forty lines, at x = 0, 48 and so on up to 1872. Thin, regular strokes lose their edges first
    // when a picture is scaled up.
    for (int x = 0; x < picture.width(); x += 48) {
        painter.drawLine(x, 0, x, 180);
    }
    QFont font = painter.font();
    // A size in pixels ties the lettering to the picture, whatever the screen's resolution; 120
    // pixels fit the 200 high strip it is centred in.
    font.setPixelSize(120);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 220, 1920, 200), Qt::AlignCenter, QStringLiteral("GRAND GALA 2026"));
    return picture;
}

} // namespace

// One object serves all slots and data rows, so the temporary folder and the counter live through
// the whole run while the dialogs are replaced before each test.
class TestDesignSetupPage : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::shared_ptr<FakeFileDialogs> m_dialogs;
    // Not reset between tests, so no two calls of details() share an event name or a save folder.
    int m_number = 0;

    // The first call gives "Spring Gala1" saved under events1, the second "Spring Gala2" under
    // events2. The counter has to be raised before the folder name is built from it.
    NewEventDetails details(const QString& name = QStringLiteral("Spring Gala")) {
        NewEventDetails details;
        details.eventName = name + QString::number(++m_number);
        details.clientName = QStringLiteral("Ada Lovelace");
        details.eventDate = DateTime::local(QDate(2026, 3, 5), QTime(0, 0));
        details.saveLocation = m_dir.filePath(QStringLiteral("events%1").arg(m_number));
        // The folder exists and is empty beforehand, so tests can tell from its contents what a
        // save has added.
        QDir().mkpath(details.saveLocation);
        return details;
    }

    // Gives null when the window is not exposed in time. Passing an event as edited opens the page
    // for changing that event's design; without one it is set up for a new event. The size is set
    // before the window is shown, so the first layout already has it.
    std::unique_ptr<DesignSetupPage> shown(NewEventDetails given,
                                           std::optional<EventModel> edited = std::nullopt,
                                           QSize size = QSize(1280, 860)) {
        auto page =
            std::make_unique<DesignSetupPage>(std::move(given), std::move(edited), m_dialogs);
        page->resize(size);
        page->show();
        // The move is spelled out because the result of a conditional expression is not moved
        // implicitly as a plain returned local would be.
        return QTest::qWaitForWindowExposed(page.get()) ? std::move(page) : nullptr;
    }

    // Looks a button up by the name photoShapeName() gives its shape. The spelling has to match
    // exactly, since a name that no button carries gives null.
    ShapeButton* shapeButton(DesignSetupPage& page, const QString& value) {
        for (ShapeButton* button : page.shapeButtons()) {
            if (photoShapeName(button->shape()) == value) {
                return button;
            }
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Set before any page exists, so whatever is looked up through APPDATA during the run
        // lands in the temporary folder and not in the user's own.
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        // Fonts and theme come before the first page, because the widths measured further down
        // depend on both.
        DesignFonts::registerBundled();
        Theme::apply(*qApp);
    }
    // A new object for every test and data row, so an unused answer cannot reach the next one.
    void init() { m_dialogs = std::make_shared<FakeFileDialogs>(); }

    // Escape leaves the screen as its back control does, from a field too.
    void escapeGoesBack() {
        auto page = shown(details());
        QVERIFY(page);
        // Keyboard focus only takes effect in an active window, so activation is awaited before
        // the focus is set.
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QSignalSpy back(page.get(), &DesignSetupPage::backRequested);
        page->saveButton()->setFocus();
        // The key goes to the focused button and not to the page itself, so the page has to react
        // to a key that one of its children received.
        QTest::keyClick(page->saveButton(), Qt::Key_Escape);
        QCOMPARE(back.size(), 1);
    }

    void shapesDecideTheButtonsAndFrames() {
        const auto page = shown(details());
        shapeButton(*page, QStringLiteral("Rounded Rectangle"))->click();
        QCOMPARE(page->controller().design().selectedShape, QStringLiteral("Rounded Rectangle"));
        QCOMPARE(page->frameThumbnails().size(), 3);
        // Ties the thumbnails' order to the order of builtInFrameAssets(), not just their number.
        QCOMPARE(page->frameThumbnails().first()->assetKey(),
                 builtInFrameAssets(PhotoShape::RoundedRectangle).first());
        // The two buttons exclude each other: a built-in shape has a template to download and
        // nothing to import, a custom shape the reverse.
        QVERIFY(page->downloadButton()->isEnabled() && !page->importButton()->isEnabled());
        shapeButton(*page, QStringLiteral("Custom Shape"))->click();
        QVERIFY(!page->downloadButton()->isEnabled() && page->importButton()->isEnabled());
        QVERIFY(page->frameThumbnails().isEmpty());
    }

    // Thumbnails are made anew for each shape; Tab still meets them where they stand.
    void tabReachesTheBuiltInFramesInPlace_data() {
        QTest::addColumn<QString>("shape");
        QTest::newRow("first shape") << QStringLiteral("Circle");
        // Choosing another shape creates widgets late, and Qt puts a new widget at the end of the
        // tab order. Without reordering, Tab would reach these thumbnails after everything else.
        QTest::newRow("after a change of shape") << QStringLiteral("Heart");
    }
    void tabReachesTheBuiltInFramesInPlace() {
        QFETCH(QString, shape);
        const auto page = shown(details());
        shapeButton(*page, shape)->click();
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        // The expected path is the download button, the three thumbnails and then the frame's
        // upload box: five stops, so four presses of Tab.
        QList<QWidget*> expected{page->downloadButton()};
        for (BuiltInFrameThumbnail* thumbnail : page->frameThumbnails()) {
            expected.append(thumbnail);
        }
        QCOMPARE(expected.size(), 4);
        // Tab skips widgets that are not visible, so the last new thumbnail has to be on screen
        // before the walk starts.
        QTRY_VERIFY(expected.constLast()->isVisible());
        expected.append(page->upload(DesignSetupController::Picture::Frame));
        page->downloadButton()->setFocus(Qt::TabFocusReason);
        for (int i = 1; i < expected.size(); ++i) {
            // Each press goes to whichever widget has the focus now, so one wrong stop shows at
            // its own index.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected.at(i));
        }
    }

    void anEditedBuiltInFrameIsMarked() {
        EventDesign::Fields stored;
        stored.selectedShape = QStringLiteral("Heart");
        // The folder does not matter, the file name does: frame 3 of the heart marks the thumbnail
        // at index 2.
        stored.framePath = QStringLiteral("/anywhere/glimmora_builtin_heart_frame_3.png");
        stored.messageTextColor = QStringLiteral("white");
        const EventModel event(EventModel::Fields{.eventId = "9", .design = EventDesign(stored)});
        const auto page = shown(details(), event);
        // The label tells the two modes apart: an edited event is saved with SAVE DESIGN, a new
        // one goes on with NEXT.
        QCOMPARE(page->saveButton()->label(), QStringLiteral("SAVE DESIGN"));
        QVERIFY(page->frameThumbnails().at(2)->isSelected());
        QVERIFY(!page->frameThumbnails().at(0)->isSelected());
        QCOMPARE(page->messageGroup()->colorBox()->currentText(), QStringLiteral("White"));
        // The box shows "White" while the design keeps the stored "white": displaying a colour
        // must not rewrite it.
        QCOMPARE(page->controller().design().messageTextColor, QStringLiteral("white"));
        QVERIFY(page->messageGroup()->grab().save(
            QDir(screenshotFolder()).filePath(QStringLiteral("design_text_group.png"))));
        QCOMPARE(page->canvasLine(), QStringLiteral("Reading design canvas dimensions..."));
        // The chosen heart frame must not carry over, by position or otherwise, to the circle's
        // thumbnails.
        shapeButton(*page, QStringLiteral("Circle"))->click();
        for (BuiltInFrameThumbnail* thumbnail : page->frameThumbnails()) {
            QVERIFY(!thumbnail->isSelected());
        }
    }

    void aYAdjustmentReachesThePreviewAtOnce() {
        const auto page = shown(details());
        QLineEdit* field = page->nameGroup()->yField();
        // Selecting everything first makes the typed keys replace the old value instead of adding
        // to it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("2.5"));
        // Compared without waiting, so the preview has to follow within the keystroke itself.
        QCOMPARE(page->preview()->design().nameYAdjustment, 2.5);
        field->selectAll();
        // A lone minus is not a number yet. The design takes 0.0 for it, but the field keeps the
        // sign, so that typing can go on to a value such as -1.
        QTest::keyClicks(field, QStringLiteral("-"));
        QCOMPARE(page->preview()->design().nameYAdjustment, 0.0);
        QCOMPARE(field->text(), QStringLiteral("-"));
    }

    void nextCreatesTheEventOnce() {
        const NewEventDetails given = details();
        const auto page = shown(given);
        QCOMPARE(page->saveButton()->label(), QStringLiteral("NEXT"));
        QSignalSpy saved(page.get(), &DesignSetupPage::saved);
        // No events are processed between the two clicks, so the second arrives before the first
        // save can have reported back and has to be dropped.
        page->saveButton()->click();
        page->saveButton()->click();
        QTRY_COMPARE(saved.size(), 1);
        // QTRY_COMPARE stops at the first match, so a second save would go unseen without this
        // extra time.
        QTest::qWait(100);
        QCOMPARE(saved.size(), 1);
        QVERIFY(page->notices()->messages().isEmpty());
        // The save folder started empty, so its single subfolder is the one event created.
        QCOMPARE(QDir(given.saveLocation).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    // The settings column narrows its cards rather than scrolling sideways, and the content
    // keeps to its width, centred.
    void theSettingsFitTheirColumn_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("shape");
        QTest::newRow("first window, circle") << QSize(1180, 800) << "Circle";
        QTest::newRow("first window, custom shape") << QSize(1180, 800) << "Custom Shape";
        QTest::newRow("narrowest side by side") << QSize(1024, 700) << "Heart";
        QTest::newRow("wide") << QSize(1920, 1080) << "Circle";
        QTest::newRow("one column") << QSize(900, 900) << "Circle";
    }
    void theSettingsFitTheirColumn() {
        QFETCH(QSize, size);
        QFETCH(QString, shape);
        const auto page = shown(details(), std::nullopt, size);
        QVERIFY(page);
        shapeButton(*page, shape)->click();
        // Gives the layout time to settle after the shape has changed the cards' contents.
        QTest::qWait(100);
        QScrollArea* scroll = page->settingsScroll();
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        const QWidget* viewport = scroll->viewport();
        // A hidden scroll bar alone proves little, since the content could still be cut off at the
        // side; the widths are compared as well.
        QVERIFY2(scroll->widget()->width() <= viewport->width(),
                 qPrintable(QStringLiteral("settings %1 wide in a column of %2")
                                .arg(scroll->widget()->width())
                                .arg(viewport->width())));
        const QList<QWidget*> cards =
            scroll->widget()->findChildren<QWidget*>(QStringLiteral("designCard"));
        // Cards are found by object name. The count keeps the loop below from passing on an empty
        // list if that name ever changes.
        QCOMPARE(cards.size(), 5);
        for (const QWidget* card : cards) {
            QVERIFY(viewport->rect().left() <= placed(card, viewport).left());
            QVERIFY(placed(card, viewport).right() <= viewport->rect().right());
            // Nothing inside a card reaches past it.
            for (const QWidget* part : card->findChildren<QWidget*>()) {
                // Hidden parts are left out, because their geometry may be stale or never laid
                // out.
                if (part->isVisible()) {
                    QVERIFY2(placed(part, card).right() <= card->rect().right(),
                             qPrintable(part->metaObject()->className()));
                }
            }
        }
        const auto* outer = page->findChild<QScrollArea*>(QStringLiteral("designOuterScroll"));
        const QRect content = placed(page->content(), outer->viewport());
        QVERIFY(content.width() <= DesignSetupPage::maxContentWidth);
        const int leftRoom = content.left();
        // The 1 makes up for right() being the last pixel inside. Content 1116 wide at x = 32 ends
        // at 1147, and in a viewport of 1180 that leaves 1180 - 1 - 1147 = 32.
        const int rightRoom = outer->viewport()->width() - 1 - content.right();
        // An odd remainder cannot be split evenly, so the sides may differ by one pixel.
        QVERIFY(std::abs(leftRoom - rightRoom) <= 1);
        // 64 is the margin of 32 on both sides. While the rest is within the maximum width, the
        // margins are exactly 32; beyond it the content stays at its maximum and the margins grow.
        if (outer->viewport()->width() - 64 <= DesignSetupPage::maxContentWidth) {
            QCOMPARE(leftRoom, 32);
        } else {
            QCOMPARE(content.width(), DesignSetupPage::maxContentWidth);
        }
    }

    // A 1920 x 1080 background at the first window size: decoded for the preview's box, so
    // shown sharp, and again for a larger box.
    void aPickedBackgroundIsDecodedForThePreview() {
        const QString path = m_dir.filePath(QStringLiteral("bands_1920x1080.jpg"));
        writeFile(path, encode(bandedPhoto(1920, 1080, QColor(230, 30, 30), QColor(30, 200, 60),
                                           Qt::blue),
                               "jpg", 92));
        const auto page = shown(details(), std::nullopt, QSize(1180, 800));
        QVERIFY(page);
        // The fake hands this path to the next request, so it has to be set before the click.
        m_dialogs->answers = {path};
        page->upload(Picture::Background)->click();
        QTRY_COMPARE(page->controller().design().backgroundPath, std::optional<QString>(path));
        // The preview's box in device pixels, worked out anew at each call so that it follows a
        // resize. At a ratio of 1.5 a box of 600 x 338 asks for 900 x 507.
        const auto shownBox = [&] {
            DesignPreview* preview = page->preview();
            return (QSizeF(preview->boxRect().size()) * preview->devicePixelRatioF()).toSize();
        };
        QTRY_COMPARE_WITH_TIMEOUT(page->preview()->background()->decodedSize(), shownBox(), 10000);
        const int firstWidth = shownBox().width();
        // Keeps the size comparison from passing on a box that has collapsed to almost nothing.
        QVERIFY(firstWidth > 500);
        QCOMPARE(page->preview()->background()->image().size(), shownBox());
        // The box of the settings holds the picture at its own size as well.
        UploadPreview* box = page->upload(Picture::Background);
        QTRY_COMPARE_WITH_TIMEOUT(box->picture()->image().size(),
                                  (QSizeF(box->size()) * box->devicePixelRatioF()).toSize(), 10000);

        page->resize(1500, 960);
        QTRY_COMPARE_WITH_TIMEOUT(page->preview()->background()->decodedSize(), shownBox(), 10000);
        // Proves that the box really grew. Otherwise the comparison above could be met by the
        // picture decoded for the first size.
        QVERIFY(shownBox().width() > firstWidth + 100);
    }

    // The pickers open over the screen, modal to it, one at a time; NEXT and back wait for
    // the answer, which is then applied.
    void aPickerOpensOverTheScreenAndHoldsIt() {
        // This page is built by hand because shown() passes in the fake dialogs, and here real
        // QFileDialog windows are wanted.
        auto dialogs = std::make_shared<NativeFileDialogs>();
        const NewEventDetails given = details();
        auto page = std::make_unique<DesignSetupPage>(given, std::nullopt, dialogs);
        page->resize(1180, 800);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        const QString logo = m_dir.filePath(QStringLiteral("picked_logo.png"));
        QImage picture(200, 80, QImage::Format_ARGB32);
        picture.fill(QColor(250, 200, 40));
        QVERIFY(picture.save(logo));

        page->upload(Picture::Logo)->click();
        // The QPointer turns null when the dialog is destroyed, which is how its removal is
        // noticed further down.
        QPointer<QFileDialog> picker = dialogs->openPicker();
        QVERIFY(picker);
        QCOMPARE(picker->parentWidget(), page.get());
        QCOMPARE(picker->windowModality(), Qt::WindowModal);
        QVERIFY(page->controller().isPicking());
        QVERIFY(!page->backButton()->isEnabled());

        // Neither another picker nor the save gets through while it is open.
        QCoro::waitFor(page->controller().pickPicture(Picture::Background));
        QCoro::waitFor(page->controller().downloadShapeTemplate());
        QCOMPARE(page->findChildren<QFileDialog*>().size(), 1);
        QSignalSpy saved(page.get(), &DesignSetupPage::saved);
        QSignalSpy back(page.get(), &DesignSetupPage::backRequested);
        page->saveButton()->click();
        page->backButton()->click();
        // Leaves time for a save that should not have started to show itself, in the signal or in
        // the folder.
        QTest::qWait(200);
        QCOMPARE(saved.size(), 0);
        QCOMPARE(back.size(), 0);
        QVERIFY(QDir(given.saveLocation).isEmpty(QDir::Dirs | QDir::NoDotAndDotDot));

        // This is the name field inside Qt's own widget dialog. Setting its text and accepting
        // stands for a user who types the path.
        auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(logo);
        // Called by name because accept() is protected in QFileDialog.
        QMetaObject::invokeMethod(picker.data(), "accept");
        // A picked path is kept in the platform's own form.
        QTRY_COMPARE(page->controller().design().logoPath,
                     std::optional<QString>(QDir::toNativeSeparators(logo)));
        QVERIFY(!page->controller().isPicking());
        QVERIFY(page->backButton()->isEnabled());
        QTRY_VERIFY(!picker);
        page->saveButton()->click();
        QTRY_COMPARE(saved.size(), 1);
        // The signal's first argument is the saved event, so this follows the path from the picker
        // through the design into the event.
        QCOMPARE(saved.first().first().value<EventModel>().design().logoPath(),
                 std::optional<QString>(QDir::toNativeSeparators(logo)));
    }

    // The row names become the names of the picture files, so they have to stay unique.
    void screenshots_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::newRow("design_framed_1280") << "framed" << QSize(1280, 860);
        QTest::newRow("design_frameless_1280") << "frameless" << QSize(1280, 860);
        QTest::newRow("design_mask_900") << "mask" << QSize(900, 900);
        QTest::newRow("design_framed_900") << "framed" << QSize(900, 900);
        QTest::newRow("design_background_1180") << "background" << QSize(1180, 800);
        QTest::newRow("design_background_1920") << "background" << QSize(1920, 1080);
    }
    void screenshots() {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        // A long name, to show how the page copes with a title that does not fit easily.
        const auto page = shown(details(QStringLiteral("Wedding of Ada and Charles at the Old "
                                                       "Observatory ")),
                                std::nullopt, size);
        if (kind == QStringLiteral("framed")) {
            shapeButton(*page, QStringLiteral("Heart"))->click();
            page->frameThumbnails().at(1)->click();
            // Until the frame has been read the line starts with "Reading", so the prefix tells
            // that the dimensions have arrived.
            QTRY_VERIFY_WITH_TIMEOUT(page->canvasLine().startsWith("Design canvas"), 10000);
        } else if (kind == QStringLiteral("mask")) {
            const QString mask = m_dir.filePath(QStringLiteral("star.png"));
            QVERIFY(starMask(400).save(mask));
            m_dialogs->answers = {mask};
            shapeButton(*page, QStringLiteral("Custom Shape"))->click();
            page->importButton()->click();
            QTRY_COMPARE(page->controller().design().customShapePath, std::optional<QString>(mask));
        } else if (kind == QStringLiteral("background")) {
            const QString background = m_dir.filePath(QStringLiteral("detailed_1920x1080.jpg"));
            writeFile(background, encode(detailedBackground(), "jpg", 90));
            m_dialogs->answers = {background};
            page->upload(Picture::Background)->click();
            // The picture is taken only once the background is decoded at the preview's width in
            // device pixels; before that it could show a coarser state.
            QTRY_COMPARE_WITH_TIMEOUT(
                page->preview()->background()->decodedSize().width(),
                qRound(page->preview()->boxRect().width() * page->preview()->devicePixelRatioF()),
                10000);
        } else {
            // The frameless row picks a shape and nothing else.
            shapeButton(*page, QStringLiteral("Circle"))->click();
        }
        QTest::qWait(600);
        QVERIFY(page->grab().save(
            QDir(screenshotFolder())
                .filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"))));
    }
};

QTEST_MAIN(TestDesignSetupPage)
#include "test_design_setup_page.moc"
