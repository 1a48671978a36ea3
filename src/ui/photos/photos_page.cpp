/*
 * Lays out the photos screen and turns clicks, keys and menu choices into calls on the controller.
 * Answers come back as signals: refresh() redraws what concerns the whole event,
 * refreshSelection() what concerns the selected photo, including the large view. The selection has
 * one home, the list view's current index, which the buttons, keys and large view all read. A
 * model reset loses that index, so the photo's name is put in m_keptPhoto before it and looked up
 * again after it; the order of the connections in the constructor matters for this.
 */
#include "ui/photos/photos_page.h"

#include "ui/kit/back_button.h"
#include "ui/kit/centred_column.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/screen_notices.h"
#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"
#include "ui/kit/toggle_switch.h"
#include "ui/photos/photo_large_view.h"
#include "ui/photos/photo_list_model.h"
#include "ui/photos/photo_thumbnails.h"
#include "ui/photos/photo_tile_delegate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

namespace glimmora {

// The controller is made first because the grid needs its model, and open() is called last, when
// every signal is connected. Loading then goes on after the constructor has returned.
PhotosPage::PhotosPage(QString eventId, QString eventName, QString eventFolder,
                       PhotosController::ModerationChanged moderationChanged, QWidget* parent)
    : QWidget(parent), m_controller(new PhotosController(std::move(eventId), std::move(eventFolder),
                                                         std::move(moderationChanged), this)),
      m_thumbnails(new PhotoThumbnails(PhotoThumbnails::defaultBudgetKiB, this)) {
    setObjectName(QStringLiteral("photosPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_back = PageChrome::titledBarWithBack(this, column, QStringLiteral("Photos"));
    connect(m_back, &BackButton::clicked, this, &PhotosPage::backRequested);

    auto* centred = new CentredColumn(maxBodyWidth, this);
    auto* body = new QWidget(centred);
    centred->addColumn(body, 1);
    column->addWidget(centred, 1);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(32, 24, 32, 0);
    stack->setSpacing(6);

    auto* header = new QHBoxLayout();
    header->setSpacing(16);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(6);
    auto* name =
        PageChrome::label(eventName, Theme::font(26, QFont::Bold), Theme::textPrimary, body);
    // An event name that happens to contain markup, such as <b>, is shown as typed.
    name->setTextFormat(Qt::PlainText);
    titles->addWidget(name);
    m_summary = PageChrome::label(QString(), Theme::font(14), Theme::textMuted, body);
    m_summary->setObjectName(QStringLiteral("photosSummary"));
    titles->addWidget(m_summary);
    header->addLayout(titles, 1);
    auto* approvalBox = new QWidget(body);
    approvalBox->setObjectName(QStringLiteral("approvalBox"));
    // The #approvalBox selector keeps the border and background on the box; a rule without it
    // would also apply to the label and the switch inside.
    approvalBox->setStyleSheet(
        QStringLiteral(
            "#approvalBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(Theme::color(Theme::surface).name(QColor::HexArgb),
                 Theme::color(Theme::border).name(QColor::HexArgb)));
    auto* approvalRow = new QHBoxLayout(approvalBox);
    approvalRow->setContentsMargins(14, 8, 10, 8);
    approvalRow->setSpacing(12);
    auto* approvalLabel =
        PageChrome::label(QStringLiteral("Approve photos before the wall"),
                          Theme::font(14, QFont::DemiBold), Theme::textPrimary, approvalBox);
    m_approval = new ToggleSwitch(approvalBox);
    // The switch has its words in a separate label, so a screen reader is given them here.
    m_approval->setAccessibleName(approvalLabel->text());
    approvalRow->addWidget(approvalLabel);
    approvalRow->addWidget(m_approval);
    header->addWidget(approvalBox, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    m_damaged = PageChrome::label(QString(), Theme::font(13, QFont::DemiBold), Theme::error, body);
    m_damaged->setObjectName(QStringLiteral("damagedNotice"));
    m_damaged->setWordWrap(true);
    // Hidden explicitly, which is also what damagedText() tests; refresh() shows it when there is
    // something to say.
    m_damaged->hide();
    stack->addWidget(m_damaged);
    stack->addWidget(PageChrome::label(
        QStringLiteral("Arrows move  ·  Enter or double-click shows it large  ·  H hides or shows  "
                       "·  A approves  ·  Esc goes back"),
        Theme::font(12), Theme::textFaint, body));
    stack->addSpacing(8);

    // The selected photo's actions, for the mouse.
    auto* selection = new QWidget(body);
    selection->setObjectName(QStringLiteral("selectionBar"));
    selection->setAttribute(Qt::WA_StyledBackground);
    selection->setStyleSheet(
        QStringLiteral(
            "#selectionBar { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(Theme::color(Theme::surface).name(QColor::HexArgb),
                 Theme::color(Theme::border).name(QColor::HexArgb)));
    auto* selectionRow = new QHBoxLayout(selection);
    selectionRow->setContentsMargins(14, 6, 8, 6);
    selectionRow->setSpacing(10);
    m_selected = new ElidedLabel(selection);
    m_selected->setObjectName(QStringLiteral("selectedPhotoText"));
    m_selected->setFont(Theme::font(14, QFont::DemiBold));
    // Guests' names go in here, and markup in them must not be interpreted.
    m_selected->setTextFormat(Qt::PlainText);
    selectionRow->addWidget(m_selected, 1);
    m_viewButton = new DashboardButton(QStringLiteral("VIEW LARGE"), QStringLiteral("image"),
                                       DashboardButtonKind::Secondary, selection);
    m_viewButton->setObjectName(QStringLiteral("viewPhotoButton"));
    m_hideButton = new DashboardButton(QStringLiteral("HIDE"), QString(),
                                       DashboardButtonKind::Danger, selection);
    m_hideButton->setObjectName(QStringLiteral("hidePhotoButton"));
    m_approveButton = new DashboardButton(QStringLiteral("APPROVE"), QString(),
                                          DashboardButtonKind::Success, selection);
    m_approveButton->setObjectName(QStringLiteral("approvePhotoButton"));
    for (DashboardButton* button : {m_viewButton, m_hideButton, m_approveButton}) {
        // The grid keeps the keyboard whatever was clicked.
        button->setFocusPolicy(Qt::NoFocus);
        selectionRow->addWidget(button);
    }
    stack->addWidget(selection);
    stack->addSpacing(8);

    // The grid stays in place, and keeps the keyboard, under the panel shown while it is empty.
    m_content = new QWidget(body);
    auto* layers = new QGridLayout(m_content);
    layers->setContentsMargins(0, 0, 0, 0);
    m_empty = new QWidget(m_content);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    auto* emptyIcon = new QLabel(m_empty);
    emptyIcon->setPixmap(TintedIcon::pixmap(QStringLiteral("photo_library"), 48,
                                            Theme::color(Theme::textFaint), devicePixelRatioF()));
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(PageChrome::label(QStringLiteral("No photos yet"),
                                             Theme::font(18, QFont::Bold), Theme::textPrimary,
                                             m_empty),
                           0, Qt::AlignHCenter);
    emptyColumn->addWidget(PageChrome::label(QStringLiteral("Guests' photos appear here as they "
                                                            "arrive."),
                                             Theme::font(14), Theme::textMuted, m_empty),
                           0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);

    m_view = new QListView(m_content);
    m_view->setObjectName(QStringLiteral("photoGrid"));
    m_view->setViewMode(QListView::IconMode);
    // Icon mode by itself lets items be dragged around; Static pins them to the grid.
    m_view->setMovement(QListView::Static);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setFlow(QListView::LeftToRight);
    m_view->setWrapping(true);
    // Every tile has the same size, so the view need not ask the delegate about each photo.
    m_view->setUniformItemSizes(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalScrollBar()->setSingleStep(48);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setMouseTracking(true);
    m_view->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The empty panel was created before the view and so lies beneath it in the same cell. It can
    // be seen only because the viewport and the view's style paint no background.
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // A bar that came and went would change the viewport's width, and with it the tile width
    // fitTiles() works out, as photos are added or removed.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_delegate = new PhotoTileDelegate(m_thumbnails, m_view);
    m_view->setItemDelegate(m_delegate);
    // The grid's cell and the delegate's tile must have the same size; fitTiles() sets both again
    // when the width changes.
    m_view->setGridSize(QSize(m_delegate->tileWidth(), m_delegate->tileHeight()));
    m_view->setModel(m_controller->model());
    // Two filters, because key presses reach the view while the resize that matters for the tiles
    // reaches its viewport.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    layers->addWidget(m_view, 0, 0);
    layers->addWidget(m_empty, 0, 0);
    stack->addWidget(m_content, 1);

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_view->indexAt(at);
        if (!index.isValid()) {
            return;
        }
        // The photo under the pointer becomes the current one first, so the selection bar and the
        // menu speak of the same photo.
        m_view->setCurrentIndex(index);
        QMenu* menu = contextMenuFor(index.data(PhotoListModel::FileNameRole).toString());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // A scroll area reports this position in its viewport's coordinates, so the viewport does
        // the mapping. popup() returns at once, which is why the menu has to delete itself on
        // closing.
        menu->popup(m_view->viewport()->mapToGlobal(at));
    });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { openLargeView(); });

    m_large = new PhotoLargeView(this);
    connect(m_large, &PhotoLargeView::closeRequested, this, &PhotosPage::closeLargeView);
    connect(m_large, &PhotoLargeView::previousRequested, this, [this] { step(-1); });
    connect(m_large, &PhotoLargeView::nextRequested, this, [this] { step(1); });
    connect(m_large, &PhotoLargeView::hideRequested, this, &PhotosPage::toggleHidden);
    connect(m_large, &PhotoLargeView::approveRequested, this, &PhotosPage::approve);
    m_viewButton->setAction([this] { openLargeView(); });
    // The name is looked up at the click, not now, so the button acts on whatever photo is
    // selected then.
    m_hideButton->setAction([this] { toggleHidden(currentPhoto()); });
    m_approveButton->setAction([this] { approve(currentPhoto()); });

    m_notices = new ScreenNotices(this);
    // The shortcuts are handled on the grid, so focus given to the page has to end up there.
    setFocusProxy(m_view);

    // The path is not used: the visible tiles are all repainted, and Qt merges several update()
    // calls into one paint when pictures arrive close together.
    connect(m_thumbnails, &PhotoThumbnails::ready, m_view->viewport(),
            [this] { m_view->viewport()->update(); });
    // Only the operator's clicks are requests; refresh() also moves the switch, to match the
    // controller.
    connect(m_approval, &ToggleSwitch::clicked, this, [this](bool on) {
        QCoro::connect(m_controller->setApprovalRequired(on), this, [] {});
    });
    connect(m_controller, &PhotosController::changed, this, &PhotosPage::refresh);
    connect(m_controller, &PhotosController::notice, this, [this](const QString& message) {
        m_notices->showNotice(message, ScreenNotices::Kind::Error);
    });
    PhotoListModel* model = m_controller->model();
    // The last moment at which the current index still leads to a photo.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_keptPhoto = currentPhoto(); });
    // Connected before refreshSelection() below, as slots run in the order of connection. The
    // other way round, refreshLargeView() would find no current photo after a reset and close the
    // large view.
    connect(model, &QAbstractItemModel::modelReset, this, &PhotosPage::keepSelection);
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        // Covers the first photos arriving in an empty grid, so that the keys have a photo to act
        // on at once.
        if (!m_view->currentIndex().isValid()) {
            keepSelection();
        }
        // A newer photo above the one shown large gives it a previous one.
        refreshSelection();
    });
    // Must come after setModel(), which gives the view a new selection model.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &PhotosPage::refreshSelection);
    // A new status changes the button labels and the large view without the selection moving.
    connect(model, &QAbstractItemModel::dataChanged, this, &PhotosPage::refreshSelection);
    // Needed although keepSelection() usually moves the index: when the model is now empty it
    // returns early, and the buttons must still be disabled and the large view closed.
    connect(model, &QAbstractItemModel::modelReset, this, &PhotosPage::refreshSelection);
    // Fills in the texts for the time before the first load, when the summary says that photos are
    // being read.
    refresh();
    QCoro::connect(m_controller->open(), this, [] {});
}

// Nobody waits for the task: the outcome arrives through the controller's `changed` and `notice`
// signals.
void PhotosPage::toggleHidden(const QString& fileName) {
    if (!fileName.isEmpty()) {
        QCoro::connect(m_controller->toggleHidden(fileName), this, [] {});
    }
}

void PhotosPage::approve(const QString& fileName) {
    if (!fileName.isEmpty()) {
        QCoro::connect(m_controller->approve(fileName), this, [] {});
    }
}

void PhotosPage::refreshSelection() {
    const QString photo = currentPhoto();
    const bool any = !photo.isEmpty();
    // Without a photo, Shown gives the resting state: the button reads HIDE and approving is
    // disabled.
    const PhotoStatus status = any ? m_controller->status(photo) : PhotoStatus::Shown;
    if (any) {
        const QModelIndex current = m_view->currentIndex();
        const QString name = current.data(PhotoListModel::GuestNameRole).toString();
        m_selected->setFullText((name.isEmpty() ? QStringLiteral("No name") : name) +
                                QStringLiteral("  ·  ") + PhotoTileDelegate::badgeText(status));
    } else {
        m_selected->setFullText(QStringLiteral("No photo selected"));
    }
    m_viewButton->setEnabled(any);
    m_hideButton->setEnabled(any);
    m_hideButton->setLabel(status == PhotoStatus::Hidden ? QStringLiteral("SHOW")
                                                         : QStringLiteral("HIDE"));
    m_approveButton->setEnabled(any && status != PhotoStatus::Shown);
    refreshLargeView();
}

// Builds the menu without showing it; the page owns it until the caller arranges its deletion. The
// actions hold the file name, not the row, because rows can shift while the menu is open.
QMenu* PhotosPage::contextMenuFor(const QString& fileName) {
    auto* menu = new QMenu(this);
    const PhotoStatus status = m_controller->status(fileName);
    QAction* view = menu->addAction(QStringLiteral("View large"), this, [this, fileName] {
        const int row = m_controller->model()->rowOf(fileName);
        // The photo may have left the folder since the menu opened; the action then does nothing.
        if (row >= 0) {
            m_view->setCurrentIndex(m_controller->model()->index(row));
            openLargeView();
        }
    });
    view->setObjectName(QStringLiteral("viewAction"));
    QAction* hide = menu->addAction(status == PhotoStatus::Hidden ? QStringLiteral("Show")
                                                                  : QStringLiteral("Hide"),
                                    this, [this, fileName] { toggleHidden(fileName); });
    hide->setObjectName(QStringLiteral("hideAction"));
    QAction* approval =
        menu->addAction(QStringLiteral("Approve"), this, [this, fileName] { approve(fileName); });
    approval->setObjectName(QStringLiteral("approveAction"));
    approval->setEnabled(status != PhotoStatus::Shown);
    return menu;
}

// isVisible() is also false while the page itself is off screen, even if the large view was left
// open.
bool PhotosPage::showsLargeView() const {
    return m_largeOpen && m_large->isVisible();
}

void PhotosPage::openLargeView() {
    if (currentPhoto().isEmpty()) {
        return;
    }
    // Set first, since refreshLargeView() does nothing while it is false.
    m_largeOpen = true;
    refreshLargeView();
}

// Runs on each selection change, so it both fills the view and follows the current photo. If that
// photo is gone and none took its place, the view closes.
void PhotosPage::refreshLargeView() {
    if (!m_largeOpen) {
        return;
    }
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid()) {
        closeLargeView();
        return;
    }
    const int row = current.row();
    const PhotoEntry& entry = m_controller->model()->entry(row);
    // The last two arguments say whether a previous and a next photo exist: of three photos, row 0
    // gives false and true, row 2 gives true and false.
    m_large->showPhoto(entry, m_controller->status(entry.fileName), PhotoListModel::timeText(entry),
                       row > 0, row + 1 < m_controller->model()->rowCount());
}

void PhotosPage::closeLargeView() {
    m_largeOpen = false;
    m_large->hide();
    // Puts the keyboard back on the grid, where the shortcuts are caught.
    m_view->setFocus();
}

// Stops at both ends instead of wrapping. Moving the current index is enough to change the large
// picture, through currentChanged and refreshSelection(); the scroll keeps the grid behind it in
// step.
void PhotosPage::step(int rows) {
    const int row = m_view->currentIndex().row() + rows;
    if (row < 0 || row >= m_controller->model()->rowCount()) {
        return;
    }
    const QModelIndex next = m_controller->model()->index(row);
    m_view->setCurrentIndex(next);
    m_view->scrollTo(next);
}

void PhotosPage::keepSelection() {
    PhotoListModel* model = m_controller->model();
    if (model->rowCount() == 0) {
        return;
    }
    // If the kept photo moved from row 2 to row 3, row 3 is selected; if it is gone, or none was
    // kept, the first row is.
    const int row = m_keptPhoto.isEmpty() ? -1 : model->rowOf(m_keptPhoto);
    m_view->setCurrentIndex(model->index(row >= 0 ? row : 0));
}

void PhotosPage::refresh() {
    m_summary->setText(m_controller->isLoaded() ? m_controller->summaryText()
                                                : QStringLiteral("Reading photos…"));
    const std::optional<QString>& damaged = m_controller->damagedNotice();
    // Changes are refused meanwhile: saved, they would lose what the file holds.
    m_damaged->setText(damaged ? QStringLiteral("The moderation file could not be read, so "
                                                "nothing is hidden here and no change is saved "
                                                "until it can be read (%1 in the event folder).")
                                     .arg(PhotoModeration::fileName)
                               : QString());
    m_damaged->setVisible(damaged.has_value());
    // The controller's value wins: when saving the setting fails, the old state returns with
    // `changed` and the switch goes back here.
    if (m_approval->isChecked() != m_controller->approvalRequired()) {
        m_approval->setChecked(m_controller->approvalRequired());
    }
    m_empty->setVisible(m_controller->model()->rowCount() == 0);
}

QString PhotosPage::damagedText() const {
    // isHidden() tells whether the label itself was hidden; isVisible() would also be false
    // whenever the page is not on screen. showsEmptyState() relies on the same difference.
    return m_damaged->isHidden() ? QString() : m_damaged->text();
}

QString PhotosPage::summaryText() const {
    return m_summary->text();
}

QString PhotosPage::currentPhoto() const {
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.data(PhotoListModel::FileNameRole).toString() : QString();
}

bool PhotosPage::showsEmptyState() const {
    return !m_empty->isHidden();
}

void PhotosPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_view->setFocus();
}

// Fits as many columns as the minimum width allows and shares the rest among them. A viewport of
// 1150 gives 1149 / 200 = 5 columns of 1149 / 5 = 229 pixels. Below 200 the column count is held
// at 1, which avoids dividing by zero, and the tile stays at its minimum width.
void PhotosPage::fitTiles() {
    // The view wraps a row once its last cell would reach the viewport's right edge.
    const int width = m_view->viewport()->width() - 1;
    const int columns = qMax(1, width / PhotoTileDelegate::minimumTileWidth);
    const int tileWidth = qMax(PhotoTileDelegate::minimumTileWidth, width / columns);
    // Setting the grid size lays out the whole grid again, so a resize that leaves the tile width
    // alone skips it.
    if (tileWidth == m_delegate->tileWidth()) {
        return;
    }
    m_delegate->setTileWidth(tileWidth);
    m_view->setGridSize(QSize(m_delegate->tileWidth(), m_delegate->tileHeight()));
}

// Returning true keeps a handled key from the list view, which would otherwise use letters for its
// own search. Arrow keys and the viewport's resize go on to their usual handling.
bool PhotosPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        fitTiles();
    }
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries the keypad modifier, and Shift with a letter is meant as
        // the letter, so both are ignored. Any other modifier, such as Ctrl, leaves the key to the
        // view.
        const Qt::KeyboardModifiers modifiers =
            key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (modifiers == Qt::NoModifier) {
            switch (key->key()) {
            case hideKey:
                // The name is empty when nothing is selected; the controller returns without a
                // change in that case, here and for approving.
                QCoro::connect(m_controller->toggleHidden(currentPhoto()), this, [] {});
                return true;
            case approveKey:
                QCoro::connect(m_controller->approve(currentPhoto()), this, [] {});
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                openLargeView();
                return true;
            case Qt::Key_Escape:
                emit backRequested();
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace glimmora
