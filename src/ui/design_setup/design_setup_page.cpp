/*
 * Builds the screen on which an event's wall design is edited: a column of setting cards, a live
 * preview and a save button under a title bar with a back button. The design state lives in the
 * DesignSetupController; the widgets report clicks and edits to it, and its changed signal runs
 * refresh(), which copies the controller's state back into the widgets. The frame thumbnails and
 * the preview are replaced during a refresh when the shape or the image revision calls for it. The
 * constructor has to create the widgets before its first refresh(), and resizeEvent() then chooses
 * between the stacked and the side-by-side arrangement.
 */
#include "ui/design_setup/design_setup_page.h"

#include "design/design_geometry.h"
#include "ui/design_setup/built_in_frame_thumbnail.h"
#include "ui/design_setup/design_preview.h"
#include "ui/design_setup/shape_button.h"
#include "ui/design_setup/shape_file_actions.h"
#include "ui/design_setup/text_setting_group.h"
#include "ui/design_setup/upload_preview.h"
#include "ui/kit/back_button.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/responsive_row.h"
#include "ui/kit/screen_notices.h"
#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace glimmora {

namespace {

using Picture = DesignSetupController::Picture;

// Both limits apply to the room left for the content, not to the window, and both must be met
// before the settings and the preview stand side by side.
constexpr int sideBySideWidth = 960;
constexpr int sideBySideHeight = 480;
constexpr int gap = 24;
// Used for the body's margins and again in resizeEvent() to work out the content width; the two
// must agree or the arrangement switches at the wrong width.
constexpr int sideMargin = 32;

// The order here is the order on screen. makeSettings() breaks the list after every third entry,
// so these five give a row of three and a row of two.
const QList<QPair<QString, PhotoShape>> shapeChoices{
    {QStringLiteral("Circle"), PhotoShape::Circle},
    {QStringLiteral("Square"), PhotoShape::RoundedRectangle},
    {QStringLiteral("Diamond"), PhotoShape::Diamond},
    {QStringLiteral("Heart"), PhotoShape::Heart},
    {QStringLiteral("Custom Shape"), PhotoShape::CustomShape},
};

// Word wrap lets a long line grow taller instead of forcing its card wider, which matters because
// the settings column takes its minimum width from the cards.
QLabel* text(const QString& value, int size, QRgb color, QWidget* parent,
             QFont::Weight weight = QFont::Normal) {
    auto* label = PageChrome::label(value, Theme::font(size, weight), color, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The controller is created first, as a child of the page, because the title, the save button's
// label and the connections in makeSettings() already use it.
DesignSetupPage::DesignSetupPage(NewEventDetails details, std::optional<EventModel> edited,
                                 std::shared_ptr<FileDialogs> dialogs, QWidget* parent)
    : QWidget(parent), m_controller(new DesignSetupController(std::move(details), std::move(edited),
                                                              std::move(dialogs), this)) {
    setObjectName(QStringLiteral("designSetupPage"));
    // Pickers open over this screen and block it until answered, so NEXT and back wait for
    // them; they go with the screen.
    m_controller->setDialogParent([this] { return this; });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_back = PageChrome::titledBarWithBack(this, column, QStringLiteral("Event Design Setup"));
    connect(m_back, &BackButton::clicked, this, [this] {
        // Nothing is left half-saved: back waits for a save to end.
        if (m_controller->canGoBack()) {
            emit backRequested();
        }
    });
    PageChrome::escapeGoesBack(this, m_back);

    auto* body = new QWidget(this);
    auto* centring = new QHBoxLayout(body);
    centring->setContentsMargins(sideMargin, 24, sideMargin, 24);
    centring->setSpacing(0);
    // At most the content width, centred; the room beyond it is shared by the two sides.
    m_content = new QWidget(body);
    m_content->setMaximumWidth(maxContentWidth);
    // Only the content has a stretch factor, so it takes the width first; the two empty stretches
    // grow once it has reached its maximum.
    centring->addStretch(0);
    centring->addWidget(m_content, 1);
    centring->addStretch(0);
    auto* bodyLayout = new QVBoxLayout(m_content);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(6);
    bodyLayout->addWidget(text(QStringLiteral("Design Your Event Wall"), 26, Theme::textPrimary,
                               m_content, QFont::Bold));
    // Event and client name are read once here; refresh() does not touch this line.
    const NewEventDetails& given = m_controller->details();
    bodyLayout->addWidget(text(given.eventName + QStringLiteral(" • ") + given.clientName, 14,
                               Theme::textMuted, m_content));
    bodyLayout->addSpacing(14);

    m_workspace = new QWidget(m_content);
    // The settings are item 0 and the preview column item 1 of this layout. arrange() sets the
    // stretch factors by those numbers, so the order of the two addWidget calls below has to stay.
    m_workspaceLayout = new QBoxLayout(QBoxLayout::TopToBottom, m_workspace);
    m_workspaceLayout->setContentsMargins(0, 0, 0, 0);
    m_workspaceLayout->setSpacing(gap);
    m_settingsScroll = new QScrollArea(m_workspace);
    m_settingsScroll->setFocusPolicy(Qt::NoFocus);
    m_settingsScroll->setWidgetResizable(true);
    m_settingsScroll->setFrameShape(QFrame::NoFrame);
    // The cards narrow with the column (see keepSettingsWhole); they never scroll sideways.
    m_settingsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_settings = makeSettings();
    // The scroll area takes ownership of the settings widget, which makeSettings() creates without
    // a parent.
    m_settingsScroll->setWidget(m_settings);
    m_previewColumn = new QWidget(m_workspace);
    m_previewLayout = new QVBoxLayout(m_previewColumn);
    m_previewLayout->setContentsMargins(0, 0, 0, 0);
    m_previewLayout->setSpacing(16);
    m_save = new DashboardButton(
        m_controller->isCreating() ? QStringLiteral("NEXT") : QStringLiteral("SAVE DESIGN"),
        QStringLiteral("arrow_forward"), DashboardButtonKind::Primary, m_previewColumn);
    m_save->setFixedSize(190, 52);
    // The button turns busy before the save starts and is released when the task ends, with or
    // without a result. An empty result emits nothing, so the page stays open for another try.
    // With the page as context, the continuation is not run once the page is gone.
    m_save->setAction([this] {
        m_save->setBusy(true);
        QCoro::connect(m_controller->save(), this, [this](std::optional<EventModel> saved) {
            m_save->setBusy(false);
            if (saved) {
                // The lambda's parameter hides the signal of the same name, so the signal has to
                // be reached through this.
                emit this->saved(*saved);
            }
        });
    });
    // The stretch pushes the button to the bottom of the column. rebuildPreview() inserts the
    // preview at index 0, above both.
    m_previewLayout->addStretch(1);
    m_previewLayout->addWidget(m_save, 0, Qt::AlignRight);
    m_workspaceLayout->addWidget(m_settingsScroll);
    m_workspaceLayout->addWidget(m_previewColumn);
    bodyLayout->addWidget(m_workspace, 1);

    auto* outer = new QScrollArea(this);

    outer->setFocusPolicy(Qt::NoFocus);
    // arrange() finds this area by its object name, so the two strings must stay the same.
    outer->setObjectName(QStringLiteral("designOuterScroll"));
    outer->setWidgetResizable(true);
    outer->setFrameShape(QFrame::NoFrame);
    outer->setWidget(body);
    column->addWidget(outer, 1);

    m_notices = new ScreenNotices(this);
    connect(m_controller, &DesignSetupController::notice, this,
            [this](const QString& message) { m_notices->showNotice(message); });
    connect(m_controller, &DesignSetupController::changed, this, &DesignSetupPage::refresh);
    // The first refresh adds the thumbnails and fills in the texts, so it comes before arrange(),
    // which reads the height the settings ask for. Stacked is only the starting state; the first
    // resize event decides by the real size.
    refresh();
    arrange(false);
}

// Returns the card for the caller to place and hands back through `body` the layout that the
// card's contents go into, below the title row. The card's parent is m_settings, so that must be
// set before the first call.
QWidget* DesignSetupPage::makeCard(const QString& title, const QString& icon, QVBoxLayout** body) {
    auto* card = new QWidget(m_settings);
    card->setObjectName(QStringLiteral("designCard"));
    // The selector names the card itself, so its border and background are not repeated on the
    // labels and boxes inside it.
    card->setStyleSheet(
        QStringLiteral("#designCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
            .arg(Theme::color(Theme::surface).name(QColor::HexArgb),
                 Theme::color(Theme::border).name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(12);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(10);
    auto* iconLabel = new QLabel(card);
    iconLabel->setPixmap(TintedIcon::pixmap(icon, 20, Theme::color(Theme::accentSoft), 2));
    titleRow->addWidget(iconLabel);
    titleRow->addWidget(
        PageChrome::label(title, Theme::font(16, QFont::Bold), Theme::textPrimary, card));
    titleRow->addStretch(1);
    layout->addLayout(titleRow);
    *body = layout;
    return card;
}

// Creates the cards from top to bottom and connects their controls to the controller. The values
// shown are not set here; refresh() does that.
QWidget* DesignSetupPage::makeSettings() {
    // Assigned at once, not just returned, because makeCard() and the widgets below use it as
    // their parent.
    m_settings = new QWidget();
    auto* column = new QVBoxLayout(m_settings);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(16);
    // Each makeCard() call points this at the new card's layout, so the addWidget calls that
    // follow fill the card made last. Adding a widget to that layout also moves it from m_settings
    // to the card.
    QVBoxLayout* body = nullptr;

    column->addWidget(makeCard(QStringLiteral("Wall Background"), QStringLiteral("image"), &body));
    m_background = new UploadPreview(QStringLiteral("Upload Background"), QStringLiteral("image"),
                                     UploadPreview::Fit::Cover, m_settings);
    body->addWidget(m_background);
    body->addWidget(text(QStringLiteral("Recommended: 1920 × 1080 px • 16:9"), 12, Theme::textFaint,
                         m_settings));

    column->addWidget(makeCard(QStringLiteral("Client Logo"), QStringLiteral("image"), &body));
    m_logo = new UploadPreview(QStringLiteral("Upload Logo PNG"), QStringLiteral("image"),
                               UploadPreview::Fit::Contain, m_settings);
    body->addWidget(m_logo);
    body->addWidget(text(QStringLiteral("Recommended: transparent PNG • displayed top-right"), 12,
                         Theme::textFaint, m_settings));

    column->addWidget(
        makeCard(QStringLiteral("Photo Shape"), QStringLiteral("crop_square"), &body));
    // Two rows of choices, each keeping its own width.
    auto* choices = new QVBoxLayout();
    choices->setSpacing(8);
    QHBoxLayout* row = nullptr;
    for (int i = 0; i < shapeChoices.size(); ++i) {
        // A row starts at i = 0 and i = 3. It is closed with a stretch at i = 2 and, as the last
        // entry, at i = 4, which keeps the buttons at the left at their own width.
        if (i % 3 == 0) {
            row = new QHBoxLayout();
            row->setSpacing(8);
            choices->addLayout(row);
        }
        auto* button =
            new ShapeButton(shapeChoices.at(i).first, shapeChoices.at(i).second, m_settings);
        // A click only tells the controller; the highlight is moved by refresh(), so the buttons
        // show the controller's shape and not the last click.
        connect(button, &ShapeButton::clicked, this,
                [this, button] { m_controller->setShape(button->shape()); });
        row->addWidget(button);
        if (i % 3 == 2 || i == shapeChoices.size() - 1) {
            row->addStretch(1);
        }
        m_shapes.append(button);
    }
    body->addLayout(choices);
    m_shapeLine = text(QString(), 13, Theme::textMuted, m_settings, QFont::DemiBold);
    body->addWidget(m_shapeLine);
    auto* actions = new ShapeFileActions(m_settings);
    // The page keeps both buttons because refresh() gives them their actions or takes these away,
    // and m_download also marks where the thumbnails enter the keyboard order.
    m_import = actions->importButton();
    m_download = actions->downloadButton();
    body->addWidget(actions);
    body->addWidget(text(QStringLiteral("Built-in templates use the Quorvel reference shape size. "
                                        "Import the downloaded PNG at its actual size and center "
                                        "it on your external design canvas before designing the "
                                        "frame."),
                         12, Theme::textFaint, m_settings));

    column->addWidget(
        makeCard(QStringLiteral("Frame / PNG Overlay"), QStringLiteral("photo_library"), &body));
    // Heading and thumbnails share one container so that rebuildFrames() can hide them together
    // when a shape has no built-in frames.
    m_builtIn = new QWidget(m_settings);
    auto* builtInColumn = new QVBoxLayout(m_builtIn);
    builtInColumn->setContentsMargins(0, 0, 0, 0);
    builtInColumn->setSpacing(8);
    builtInColumn->addWidget(text(QStringLiteral("Built-in Frames"), 13, Theme::textPrimary,
                                  m_builtIn, QFont::DemiBold));
    m_frameRow = new QGridLayout();
    m_frameRow->setSpacing(10);
    builtInColumn->addLayout(m_frameRow);
    body->addWidget(m_builtIn);
    body->addWidget(
        text(QStringLiteral("Custom Frame"), 13, Theme::textPrimary, m_settings, QFont::DemiBold));
    m_frame = new UploadPreview(QStringLiteral("Upload Frame PNG"), QStringLiteral("image"),
                                UploadPreview::Fit::Contain, m_settings);
    body->addWidget(m_frame);
    m_canvasLine = text(QString(), 12, Theme::textMuted, m_settings);
    body->addWidget(m_canvasLine);

    column->addWidget(makeCard(QStringLiteral("Text Settings"), QStringLiteral("edit"), &body));
    m_nameGroup =
        new TextSettingGroup(QStringLiteral("Name"),
                             QStringLiteral("Negative moves up; positive moves down."), m_settings);
    m_messageGroup = new TextSettingGroup(QStringLiteral("Message"),
                                          QStringLiteral("Relative to the original default "
                                                         "position."),
                                          m_settings);
    body->addWidget(m_nameGroup);
    body->addWidget(PageChrome::divider(m_settings));
    body->addWidget(m_messageGroup);
    column->addStretch(1);

    // Connects an upload box to the controller for one picture. The inner lambdas copy `picture`,
    // since the parameter is gone by the time a signal arrives. The empty continuation is enough
    // because the boxes are filled from the controller in refresh().
    const auto picking = [this](UploadPreview* box, Picture picture) {
        connect(box, &UploadPreview::pickRequested, this, [this, picture] {
            QCoro::connect(m_controller->pickPicture(picture), this, [] {});
        });
        connect(box, &UploadPreview::removeRequested, this,
                [this, picture] { m_controller->removePicture(picture); });
    };
    picking(m_background, Picture::Background);
    picking(m_logo, Picture::Logo);
    picking(m_frame, Picture::Frame);
    // The Y adjustment goes to the controller as the typed text and comes back as a number through
    // setValues() in refresh().
    connect(m_nameGroup, &TextSettingGroup::fontPicked, m_controller,
            &DesignSetupController::setNameFont);
    connect(m_nameGroup, &TextSettingGroup::colorPicked, m_controller,
            &DesignSetupController::setNameColor);
    connect(m_nameGroup, &TextSettingGroup::yAdjustmentEdited, m_controller,
            &DesignSetupController::setNameYAdjustmentText);
    connect(m_messageGroup, &TextSettingGroup::fontPicked, m_controller,
            &DesignSetupController::setMessageFont);
    connect(m_messageGroup, &TextSettingGroup::colorPicked, m_controller,
            &DesignSetupController::setMessageColor);
    connect(m_messageGroup, &TextSettingGroup::yAdjustmentEdited, m_controller,
            &DesignSetupController::setMessageYAdjustmentText);
    return m_settings;
}

void DesignSetupPage::rebuildFrames() {
    const PhotoShape shape = m_controller->shape();
    // Thumbnails are kept while the shape stays the same, so a refresh that follows a click on one
    // does not delete it. With no thumbnails the test fails and the rest runs, which covers the
    // first call, whatever m_framesShape holds, and costs little for a shape without frames.
    if (shape == m_framesShape && !m_frames.isEmpty()) {
        return;
    }
    m_framesShape = shape;
    // Deleting a widget also takes it out of the grid, so the new thumbnails can start again at
    // column 0.
    qDeleteAll(m_frames);
    m_frames.clear();
    const QStringList assets = builtInFrameAssets(shape);
    // New widgets join the end of the keyboard order; these belong after the shape's file
    // actions, before the custom frame.
    QWidget* before = m_download;
    for (int i = 0; i < assets.size(); ++i) {
        // The list is counted from 0 but the thumbnail gets its number from 1: the asset at index
        // 0 becomes number 1.
        auto* thumbnail = new BuiltInFrameThumbnail(assets.at(i), i + 1, m_builtIn);
        connect(thumbnail, &BuiltInFrameThumbnail::clicked, this, [this, thumbnail] {
            QCoro::connect(m_controller->selectBuiltInFrame(thumbnail->assetKey()), this, [] {});
        });
        m_frameRow->addWidget(thumbnail, 0, i);
        // Each thumbnail is linked behind the one before it: with two of them the order is
        // download button, first thumbnail, second thumbnail.
        setTabOrder(before, thumbnail);
        before = thumbnail;
        m_frames.append(thumbnail);
    }
    m_builtIn->setVisible(!assets.isEmpty());
}

void DesignSetupPage::rebuildPreview() {
    // A new picture at the same path is read again only by a new preview.
    if (m_preview && m_previewRevision == m_controller->imageRevision()) {
        m_preview->setDesign(m_controller->design(), m_controller->frameSize());
        return;
    }
    m_previewRevision = m_controller->imageRevision();
    // On the first call there is nothing to delete, and deleting null does nothing. Later the old
    // preview leaves the layout here, before the new one takes index 0.
    delete m_preview;
    m_preview = new DesignPreview(m_previewColumn);
    m_previewLayout->insertWidget(0, m_preview);
    m_preview->setDesign(m_controller->design(), m_controller->frameSize());
}

// Sets the widgets from the controller's present state without asking what changed, so it can run
// at any time after construction and as often as needed.
void DesignSetupPage::refresh() {
    const EventDesign::Fields& design = m_controller->design();
    const int revision = m_controller->imageRevision();
    m_background->setPicture(design.backgroundPath, revision);
    m_logo->setPicture(design.logoPath, revision);
    // With a built-in frame chosen the custom box stays empty.
    m_frame->setPicture(m_controller->selectedBuiltInFrame() ? std::nullopt : design.framePath,
                        revision);
    for (ShapeButton* button : m_shapes) {
        button->setSelected(button->shape() == m_controller->shape());
    }
    m_shapeLine->setText(m_controller->shapeLine());
    // The action is set anew on each refresh. When the controller does not allow an import, an
    // empty function replaces the one from before; the download button below works the same way.
    m_import->setAction(m_controller->canImportCustomShape() ? std::function<void()>([this] {
        QCoro::connect(m_controller->pickPicture(Picture::CustomShape), this, [] {});
    })
                                                             : std::function<void()>());
    m_download->setAction(m_controller->canDownloadTemplate() ? std::function<void()>([this] {
        QCoro::connect(m_controller->downloadShapeTemplate(), this, [] {});
    })
                                                              : std::function<void()>());
    // The thumbnails come first: they can change the width the cards need, which
    // keepSettingsWhole() measures next, and the loop after it has to mark the new ones.
    rebuildFrames();
    keepSettingsWhole();
    for (BuiltInFrameThumbnail* thumbnail : m_frames) {
        thumbnail->setSelected(m_controller->selectedBuiltInFrame() == thumbnail->assetKey());
    }
    m_nameGroup->setValues(design.nameFontFamily, design.nameTextColor, design.nameYAdjustment);
    m_messageGroup->setValues(design.messageFontFamily, design.messageTextColor,
                              design.messageYAdjustment);

    const std::optional<QSize>& canvas = m_controller->frameSize();
    // A missing path and an empty one both count as no frame. With a path, the line depends on
    // whether the size is known yet: a frame of 1920 by 1080 gives "Design canvas: 1920 × 1080 px"
    // and the fixed remainder.
    if (design.framePath.value_or(QString()).isEmpty()) {
        m_canvasLine->setText(QStringLiteral("The uploaded PNG is the full external design canvas. "
                                             "Transparent PNG recommended."));
    } else {
        // A frame that cannot be read stays "reading", as the preview keeps its spinner.
        m_canvasLine->setText(canvas ? QStringLiteral("Design canvas: %1 × %2 px • reference "
                                                      "photo shape: 1000 × 1000 px • centered • "
                                                      "uniform scaling")
                                           .arg(canvas->width())
                                           .arg(canvas->height())
                                     : QStringLiteral("Reading design canvas dimensions..."));
    }
    rebuildPreview();
    m_back->setEnabled(m_controller->canGoBack());
}

QString DesignSetupPage::canvasLine() const {
    return m_canvasLine->text();
}

// The custom shape has no upload box, so it yields null and callers must allow for that. Without a
// default label, compilers can warn when Picture gains a value that is not handled here.
UploadPreview* DesignSetupPage::upload(Picture picture) const {
    switch (picture) {
    case Picture::Background:
        return m_background;
    case Picture::Logo:
        return m_logo;
    case Picture::Frame:
        return m_frame;
    case Picture::CustomShape:
        break;
    }
    return nullptr;
}

// Sets every property that differs between the two arrangements in both branches, so it can be
// called repeatedly and in either direction without leftovers from the other arrangement.
void DesignSetupPage::arrange(bool sideBySide) {
    m_sideBySide = sideBySide;
    auto* outer = findChild<QScrollArea*>(QStringLiteral("designOuterScroll"));
    if (sideBySide) {
        m_workspaceLayout->setDirection(QBoxLayout::LeftToRight);
        // The width is shared 5 to 6. A workspace of 960 less the gap of 24 leaves 936, about 425
        // for the settings and 511 for the preview, unless a minimum width asks for more.
        m_workspaceLayout->setStretch(0, 5);
        m_workspaceLayout->setStretch(1, 6);
        m_settingsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Undoes the height set by the stacked branch, which would otherwise keep the page taller
        // than the window.
        m_settingsScroll->setMinimumHeight(0);
        // The settings scroll on their own; with nothing holding it taller, the page fits the
        // window.
        if (outer) {
            outer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
    } else {
        m_workspaceLayout->setDirection(QBoxLayout::TopToBottom);
        // Stacked, the factors would divide the height instead of the width, so both are cleared.
        m_workspaceLayout->setStretch(0, 0);
        m_workspaceLayout->setStretch(1, 0);
        m_settingsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The settings ask for their full height here because their own scroll bar is off;
        // scrolling is left to the outer area.
        m_settingsScroll->setMinimumHeight(m_settings->sizeHint().height());
        if (outer) {
            outer->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        }
    }
}

// A scroll area does not pass on the minimum width of its contents, and with the horizontal bar
// off, cards that were too wide would simply be cut off.
void DesignSetupPage::keepSettingsWhole() {
    // The column is never narrower than its cards can become, with room for its scroll bar.
    const int needed = m_settings->minimumSizeHint().width() +
                       m_settingsScroll->verticalScrollBar()->sizeHint().width();
    if (m_settingsScroll->minimumWidth() != needed) {
        m_settingsScroll->setMinimumWidth(needed);
    }
}

void DesignSetupPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    keepSettingsWhole();
    // Worked out from the event's size because the child layouts may not have been applied yet. A
    // page 1024 wide leaves 1024 - 64 = 960, just enough for side by side if maxContentWidth
    // allows it.
    const int width = std::min(event->size().width() - 2 * sideMargin, maxContentWidth);
    // With these figures the page has to be at least topBarHeight + 590 high, since 480 must
    // remain after the 110 is taken off.
    const int height = event->size().height() - PageChrome::topBarHeight - 110;
    arrange(width >= sideBySideWidth && height >= sideBySideHeight);
}

void DesignSetupPage::keyPressEvent(QKeyEvent* event) {
    // While going back is not allowed, Escape is accepted here; passed on to QWidget it would be
    // ignored and travel to the parent widget.
    if (event->key() == Qt::Key_Escape && !m_controller->canGoBack()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DesignSetupPage::isSaving() const {
    return m_controller->isSaving();
}

} // namespace glimmora
