/*
 * Builds the dashboard screen's widgets once, in the constructor, and from then on rewrites what
 * they show from the controller, which holds the state and runs the operator's actions. The
 * controller's changed signal leads to refresh(), which passes over the header, the connection,
 * the export, the design, the AI card and the event controls; statsChanged writes the two
 * statistics tiles, and notice goes to the screen's notices. A button's action normally goes
 * through run(), which keeps the button busy until the awaited sequence ends and then refreshes
 * the page. Showing and hiding the page starts and stops the statistics. Two heights are worked
 * out here as well: the live wall preview's limit from the scroll area, and the lower row's from
 * the AI gateway warning.
 */
#include "ui/dashboard/event_dashboard_page.h"

#include "design/design_geometry.h"
#include "ui/dashboard/dashboard_confirm_dialog.h"
#include "ui/dashboard/dashboard_live_wall_preview.h"
#include "ui/dashboard/dashboard_stat_tile.h"
#include "ui/dashboard/design_info_tile.h"
#include "ui/dashboard/event_status_badge.h"
#include "ui/dashboard/join_code_square.h"
#include "ui/kit/centred_column.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/dashboard_card.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/pill_badge.h"
#include "ui/kit/responsive_row.h"
#include "ui/kit/screen_notices.h"
#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"
#include "ui/kit/toggle_switch.h"
#include "ui/kit/visible_dialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace glimmora {

namespace {

// Space in pixels between the page's blocks, down the stack and between cards side by side alike.
constexpr int gap = 20;
// Height of the AI and controls cards while they stand side by side. sizeLowerRow() adds the
// gateway warning's line to it, and drops it when the cards are stacked.
constexpr int lowerRowHeight = 188;

using Connection = EventDashboardController::Connection;

QLabel* text(const QString& value, int size, QRgb color, QWidget* parent,
             QFont::Weight weight = QFont::Normal) {
    return PageChrome::label(value, Theme::font(size, weight), color, parent);
}

// A small round dot in one colour, beside a status line.
QWidget* dot(QWidget* parent) {
    // Has no colour until paintDot() gives it one. The 10 pixel side belongs with the 5 pixel
    // radius there: half the side makes the square a circle, so the two change together.
    auto* widget = new QWidget(parent);
    widget->setFixedSize(10, 10);
    return widget;
}

// Replaces the dot's whole style sheet, so it can be called on each refresh. The colour is written
// as #AARRGGBB, which keeps its alpha.
void paintDot(QWidget* widget, QRgb color) {
    widget->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;")
                              .arg(Theme::color(color).name(QColor::HexArgb)));
}

// Theme::closed is the colour of the three states in which no phone can join yet or any more
// without START SERVER; a closed event takes Theme::danger instead. The switch has no default, so
// that a compiler can point out a state added later, and Ready leaves it for the return at the
// end, which gives the function a value on all paths.
QRgb connectionColor(Connection connection) {
    switch (connection) {
    case Connection::Closed:
        return Theme::danger;
    case Connection::OnHold:
        return Theme::paused;
    case Connection::NotStarted:
    case Connection::Stopped:
    case Connection::Preparing:
        return Theme::closed;
    case Connection::Ready:
        break;
    }
    return Theme::live;
}

// Written without a selector, so it fits a label that has no children; a panel with widgets inside
// needs an object name selector, as the pairing panel has.
QString pillStyle(QRgb ink, QRgb fill) {
    return QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 3px 10px;")
        .arg(Theme::color(ink).name(QColor::HexArgb), Theme::color(fill).name(QColor::HexArgb));
}

// The alpha runs from 0 to 255: the closed note's fill of 40 is about 16 percent opaque and its
// border of 120 about 47 percent.
QColor faded(QRgb color, int alpha) {
    QColor result = Theme::color(color);
    result.setAlpha(alpha);
    return result;
}

} // namespace

// The order matters. The controller comes first, in the initialiser list, since the functions that
// make the cards already ask it for the status and for what can be opened. The signals are
// connected once all widgets stand, because their handlers write to them. Then refresh() fills the
// page with the state the controller starts with, and open() begins last. The controller is the
// page's child and goes with it.
EventDashboardPage::EventDashboardPage(EventModel event, DashboardServices services,
                                       QWidget* parent)
    : QWidget(parent),
      m_controller(new EventDashboardController(std::move(event), std::move(services), this)) {
    setObjectName(QStringLiteral("eventDashboardPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout* barRow = nullptr;
    column->addWidget(PageChrome::topBar(this, &barRow));
    // No back control: the title lines up with the operator's other screens.
    barRow->setContentsMargins(40, 0, 40, 0);
    barRow->addWidget(text(QStringLiteral("Dashboard"), 18, Theme::textPrimary, this, QFont::Bold));
    barRow->addStretch(1);
    m_photosButton = new DashboardButton(QStringLiteral("PHOTOS"), QStringLiteral("photo_library"),
                                         DashboardButtonKind::Secondary, this);
    // Asked once, while the page is built. refresh() does not come back to this button, so the
    // answer must hold for as long as the page lives.
    if (m_controller->canOpenPhotos()) {
        m_photosButton->setAction([this] { m_controller->openPhotos(); });
    }
    m_photosButton->setToolTip(QStringLiteral("Every photo of the event: hide, show and approve"));
    barRow->addWidget(m_photosButton);
    column->addWidget(PageChrome::divider(this));

    m_scroll = new QScrollArea(this);

    // Tab goes from control to control; the page scrolls to the one that takes the keyboard.

    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* canvas = new CentredColumn(maxContentWidth, m_scroll);
    canvas->setAutoFillBackground(true);
    canvas->setInsets(24, 24, 32);
    auto* content = new QWidget(canvas);
    content->setAutoFillBackground(true);
    canvas->addColumn(content, 1);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(gap);
    // Cards keep room for their glow; the header and the statistics line up with their edges.
    QWidget* header = makeHeader();
    QWidget* stats = makeStats();
    for (QWidget* widget : {header, stats}) {
        widget->setContentsMargins(DashboardCard::glowMargin, 0, DashboardCard::glowMargin, 0);
    }
    stack->addWidget(header);
    // Stays while guests' photos cannot be saved: a passing notice would be missed.
    auto* storageRow = new QWidget(content);
    auto* storageLayout = new QVBoxLayout(storageRow);
    storageLayout->setContentsMargins(DashboardCard::glowMargin, 0, DashboardCard::glowMargin, 0);
    // Must stay a direct child of its row: refresh() shows and hides the row as this label's
    // parentWidget(). Hiding the row rather than the label also takes its margins out of the
    // stack, so no empty band is left between the header and the statistics.
    m_storageProblem = text(QString(), 14, Theme::onAccent, storageRow, QFont::DemiBold);
    m_storageProblem->setWordWrap(true);
    m_storageProblem->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 12px 16px;")
            .arg(Theme::color(Theme::onAccent).name(QColor::HexArgb),
                 Theme::color(Theme::noticeError).name(QColor::HexArgb)));
    storageLayout->addWidget(m_storageProblem);
    storageRow->hide();
    stack->addWidget(storageRow);
    stack->addWidget(stats);
    stack->addWidget(makeLiveWallCard());

    // Both this row and the lower one use 1080, the same gap and the stretch factors 11 and 9, so
    // that their columns line up. With 1100 pixels to share, less the gap of 20, the factors ask
    // for 594 and 486.
    auto* upper = new ResponsiveRow(1080, gap, content);
    auto* left = new QWidget(upper);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(gap);
    leftColumn->addWidget(makeConnectionCard());
    leftColumn->addWidget(makeExportCard());
    upper->addWidget(left, 11);
    upper->addWidget(makeDesignCard(), 9);
    stack->addWidget(upper);

    auto* lower = new ResponsiveRow(1080, gap, content);
    DashboardCard* ai = makeAiCard();
    DashboardCard* controls = makeControlsCard();
    lower->addWidget(ai, 11);
    lower->addWidget(controls, 9);
    // The AI card comes first because sizeLowerRow() takes the spacing around the gateway warning
    // from the first card of this list.
    m_lowerCards = {ai, controls};
    // The fixed height is meant for cards side by side, so it is set or lifted each time the row
    // changes its arrangement.
    connect(lower, &ResponsiveRow::arrangementChanged, this, [this](bool sideBySide) {
        m_lowerSideBySide = sideBySide;
        sizeLowerRow();
    });
    stack->addWidget(lower);
    stack->addStretch(1);
    m_scroll->setWidget(canvas);
    column->addWidget(m_scroll, 1);
    // Two objects are watched because either can upset the preview's height: the viewport changes
    // with the window, the canvas with its content. eventFilter() recognises the canvas as
    // m_scroll->widget(), which it is from setWidget() on.
    m_scroll->viewport()->installEventFilter(this);
    canvas->installEventFilter(this);

    m_notices = new ScreenNotices(this);
    connect(m_controller, &EventDashboardController::changed, this, &EventDashboardPage::refresh);
    // The numbers take this path of their own, so that a new count does not rewrite the whole
    // page. refresh() leaves both tiles alone, so a figure added to them has to be written here.
    connect(m_controller, &EventDashboardController::statsChanged, this, [this] {
        m_photos->setValue(m_controller->stats().photoCount());
        m_photos->setNote(m_controller->moderationCountsText());
        m_devices->setValue(m_controller->stats().deviceCount());
    });
    connect(
        m_controller, &EventDashboardController::notice, this,
        [this](const QString& message, EventDashboardController::NoticeKind kind, int durationMs) {
            m_notices->showNotice(message,
                                  kind == EventDashboardController::NoticeKind::Error
                                      ? ScreenNotices::Kind::Error
                                      : ScreenNotices::Kind::Info,
                                  durationMs);
        });
    refresh();
    // A QCoro task runs up to its first wait as soon as it is called, so signals may arrive before
    // this line is done; that is why everything is connected above. The empty callback is there
    // because nothing follows the end of open(): what it changes reaches the page through the
    // signals.
    QCoro::connect(m_controller->open(), this, [] {});
}

EventDashboardPage::~EventDashboardPage() = default;

// The texts start empty and are filled by refresh(). Below 660 pixels the badge no longer stands
// beside the titles.
QWidget* EventDashboardPage::makeHeader() {
    auto* header = new ResponsiveRow(660, 12, this);
    auto* titles = new QWidget(header);
    auto* lines = new QVBoxLayout(titles);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    // Elided, so that a long event name is shortened instead of widening the page. It is given the
    // name through setFullText().
    m_name = new ElidedLabel(titles);
    m_name->setFont(Theme::font(30, QFont::Bold));
    PageChrome::setTextColor(m_name, Theme::textPrimary);
    lines->addWidget(m_name);
    auto* facts = new QHBoxLayout();
    facts->setSpacing(8);
    auto* person = new QLabel(titles);
    person->setPixmap(
        TintedIcon::pixmap(QStringLiteral("person"), 16, Theme::color(Theme::textMuted), 2));
    m_client = text(QString(), 14, Theme::textMuted, titles);
    auto* calendar = new QLabel(titles);
    calendar->setPixmap(
        TintedIcon::pixmap(QStringLiteral("event"), 16, Theme::color(Theme::textMuted), 2));
    m_date = text(QString(), 14, Theme::textMuted, titles);
    facts->addWidget(person);
    facts->addWidget(m_client);
    facts->addSpacing(12);
    facts->addWidget(calendar);
    facts->addWidget(m_date);
    facts->addStretch(1);
    lines->addLayout(facts);
    m_badge = new EventStatusBadge(m_controller->event().status(), header);
    // Keeps the badge at its own size; otherwise the row could stretch it to the height of the two
    // title lines.
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(titles, 1);
    header->addWidget(m_badge, 0);
    return header;
}

QWidget* EventDashboardPage::makeStats() {
    auto* stats = new ResponsiveRow(720, gap, this);
    // Both tiles are written by the statsChanged handler in the constructor, not by refresh().
    m_photos = new DashboardStatTile(QStringLiteral("Photos / Guests"),
                                     QStringLiteral("photo_library"), stats);
    m_devices = new DashboardStatTile(QStringLiteral("Connected Devices"),
                                      QStringLiteral("devices"), stats);
    stats->addWidget(m_photos, 1);
    stats->addWidget(m_devices, 1);
    return stats;
}

// The card holds the wall's button, the join code switch and the preview. The preview is the one
// part of the page whose height gives way: fitPreview() limits it so that the connection card
// below still fits into the window.
DashboardCard* EventDashboardPage::makeLiveWallCard() {
    auto* card = new DashboardCard(QStringLiteral("Live Wall Preview"),
                                   QStringLiteral("photo_library"), this);
    card->setHighlighted(true);
    auto* open =
        new DashboardButton(QStringLiteral("OPEN LIVE WALL"), QStringLiteral("photo_library"),
                            DashboardButtonKind::Primary, card);
    open->setAction([this, open] { run(open, m_controller->openLiveWall()); });
    // The switch shares the title row with the button: every line under the preview would be
    // taken from the preview, which gives its height to the connection card below.
    auto* actions = new QWidget(card);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(12);
    auto* joinCodeLabel =
        text(QStringLiteral("Show join code on the wall"), 14, Theme::textPrimary, actions);
    m_wallJoinCode = new ToggleSwitch(actions);
    // The label is a separate widget, so the switch has no text of its own for a screen reader;
    // the name is taken from the label to keep the two the same.
    m_wallJoinCode->setAccessibleName(joinCodeLabel->text());
    joinCodeLabel->setBuddy(m_wallJoinCode);
    actionRow->addWidget(joinCodeLabel);
    actionRow->addWidget(m_wallJoinCode);
    actionRow->addSpacing(12);
    actionRow->addWidget(open);
    // The keyboard meets the wall's button first, as before the switch moved up.
    QWidget::setTabOrder(open, m_wallJoinCode);
    card->setAction(actions);
    m_preview = new DashboardLiveWallPreview(card);
    card->contentLayout()->addWidget(m_preview);
    // Reached by the operator's own toggles, since refresh() blocks the switch's signals while it
    // sets it. The switch has moved before the controller has answered; if the controller's value
    // differs at the next refresh(), the switch goes back to that value.
    connect(m_wallJoinCode, &ToggleSwitch::toggled, this, [this](bool shown) {
        QCoro::connect(m_controller->setShowJoinCodeOnWall(shown), this, [] {});
    });
    return card;
}

DashboardCard* EventDashboardPage::makeConnectionCard() {
    auto* card =
        new DashboardCard(QStringLiteral("Mobile Connection"), QStringLiteral("qr_code"), this);
    // Kept because fitPreview() measures to the bottom of this card.
    m_connectionCard = card;
    QVBoxLayout* body = card->contentLayout();
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(8);
    m_statusDot = dot(card);
    m_status = text(QString(), 13, Theme::textPrimary, card, QFont::Bold);
    statusRow->addWidget(m_statusDot);
    statusRow->addWidget(m_status);
    statusRow->addStretch(1);
    body->addLayout(statusRow);

    auto* codeRow = new ResponsiveRow(520, 20, card);
    m_joinCode = new JoinCodeSquare(codeRow);
    auto* explain = new QWidget(codeRow);
    auto* lines = new QVBoxLayout(explain);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    lines->addWidget(text(QStringLiteral("Scan to connect mobile"), 17, Theme::textPrimary, explain,
                          QFont::Bold));
    m_connectionHint = text(QString(), 14, Theme::textMuted, explain);
    m_connectionHint->setObjectName(QStringLiteral("connectionHint"));
    m_connectionHint->setWordWrap(true);
    lines->addWidget(m_connectionHint);
    m_pairing = new QWidget(explain);
    // The name is what the style sheet below selects. Without the selector the background and the
    // rounded corners would apply to the label inside the panel too.
    m_pairing->setObjectName(QStringLiteral("pairingPanel"));
    m_pairing->setStyleSheet(
        QStringLiteral("#pairingPanel { background: %1; border-radius: 10px; }")
            .arg(Theme::color(Theme::surfaceHigh).name(QColor::HexArgb)));
    auto* pairingRow = new QHBoxLayout(m_pairing);
    pairingRow->setContentsMargins(14, 10, 14, 10);
    m_pairingText = text(QString(), 16, Theme::textPrimary, m_pairing, QFont::Bold);
    pairingRow->addWidget(m_pairingText);
    lines->addSpacing(6);
    // Aligned left so that the panel is as wide as its code and not as the whole column.
    lines->addWidget(m_pairing, 0, Qt::AlignLeft);
    lines->addStretch(1);
    codeRow->addWidget(m_joinCode, 0);
    codeRow->addWidget(explain, 1);
    body->addWidget(codeRow);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    // The three buttons get no action here. refresh() gives one to each button the controller
    // allows at the moment and takes it from the others.
    m_start = new DashboardButton(QStringLiteral("START SERVER"), QStringLiteral("play_arrow"),
                                  DashboardButtonKind::Primary, card);
    m_refresh = new DashboardButton(QStringLiteral("REFRESH"), QStringLiteral("refresh"),
                                    DashboardButtonKind::Secondary, card);
    m_stop = new DashboardButton(QStringLiteral("STOP"), QStringLiteral("stop"),
                                 DashboardButtonKind::Secondary, card);
    buttons->addWidget(m_start);
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    body->addLayout(buttons);
    body->addStretch(1);
    return card;
}

// Unlike most actions the export does not go through run(): the progress bar, its line, the
// button's label and its busy state are all derived from the controller's export state in
// refresh().
DashboardCard* EventDashboardPage::makeExportCard() {
    auto* card =
        new DashboardCard(QStringLiteral("Export Event"), QStringLiteral("download"), this);
    QVBoxLayout* body = card->contentLayout();
    auto* about = text(QStringLiteral("Export synchronized guest data, original photos and display "
                                      "compositions."),
                       14, Theme::textMuted, card);
    about->setWordWrap(true);
    body->addWidget(about);
    auto* moderation =
        text(EventDashboardController::exportModerationText(), 13, Theme::textMuted, card);
    moderation->setObjectName(QStringLiteral("exportModerationText"));
    moderation->setWordWrap(true);
    body->addWidget(moderation);
    m_progress = new QProgressBar(card);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(8);
    body->addWidget(m_progress);
    m_progressText = text(QString(), 13, Theme::textMuted, card);
    body->addWidget(m_progressText);
    m_export = new DashboardButton(QStringLiteral("EXPORT DATA"), QStringLiteral("download"),
                                   DashboardButtonKind::Primary, card);
    m_export->setAction([this] {
        // The button is busy while the export runs, not while the picker is open: a second
        // press then is ignored by the controller.
        QCoro::connect(m_controller->exportEvent(), this, [] {});
    });
    body->addWidget(m_export, 0, Qt::AlignHCenter);
    body->addStretch(1);
    return card;
}

DashboardCard* EventDashboardPage::makeDesignCard() {
    auto* card =
        new DashboardCard(QStringLiteral("Design Summary"), QStringLiteral("palette"), this);
    m_designEdit = new DashboardButton(QStringLiteral("EDIT"), QStringLiteral("edit"),
                                       DashboardButtonKind::Secondary, card);
    card->setAction(m_designEdit);
    QVBoxLayout* body = card->contentLayout();
    // The order is relied on by refreshDesign(), which takes tile 0 as the shape and tiles 1 to 3
    // as background, frame and logo. The loops below keep it: row 1 with i 0 gives label 2, the
    // frame.
    const QStringList labels{QStringLiteral("Shape"), QStringLiteral("Background"),
                             QStringLiteral("Frame"), QStringLiteral("Logo")};
    for (int row = 0; row < 2; ++row) {
        // Two tiles a row once the card is 560 wide: its row is the card less its margins.
        auto* pair = new ResponsiveRow(
            560 - 2 * (DashboardCard::glowMargin + DashboardCard::padding), 12, card);
        for (int i = 0; i < 2; ++i) {
            auto* tile = new DesignInfoTile(labels.at(row * 2 + i), pair);
            m_designTiles.append(tile);
            pair->addWidget(tile, 1);
        }
        body->addWidget(pair);
    }
    auto* facts = new QGridLayout();
    facts->setHorizontalSpacing(16);
    facts->setVerticalSpacing(6);
    // refreshDesign() fills the values by position, so this list and its list of values must keep
    // the same order and length. Positions 2 and 3 must stay the colours, which get a swatch
    // there.
    const QStringList names{
        QStringLiteral("Name Font"),         QStringLiteral("Message Font"),
        QStringLiteral("Name Color"),        QStringLiteral("Message Color"),
        QStringLiteral("Name Y Adjustment"), QStringLiteral("Message Y Adjustment")};
    for (int i = 0; i < names.size(); ++i) {
        facts->addWidget(text(names.at(i), 13, Theme::textMuted, card), i, 0);
        auto* value = text(QString(), 13, Theme::textPrimary, card, QFont::DemiBold);
        // Rich text is needed for the colour swatches. It also means that whatever is put into
        // these labels has to be escaped first, as refreshDesign() does.
        value->setTextFormat(Qt::RichText);
        value->setObjectName(QStringLiteral("designValue%1").arg(i));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        facts->addWidget(value, i, 1);
        m_designValues.append(value);
    }
    body->addSpacing(6);
    body->addLayout(facts);
    body->addStretch(1);
    return card;
}

// The badge, the summary, the edit button's label and the chips get their contents from
// refreshAi(). The warning row is built whole and hidden, to be shown when the controller says
// that a gateway is missing.
DashboardCard* EventDashboardPage::makeAiCard() {
    auto* card =
        new DashboardCard(QStringLiteral("AI Image Setup"), QStringLiteral("auto_awesome"), this);
    m_aiBadge = new PillBadge(QString(), Theme::color(Theme::live), card);
    card->setBadge(m_aiBadge);
    m_aiEdit = new DashboardButton(QStringLiteral("SETUP"), QStringLiteral("edit"),
                                   DashboardButtonKind::Secondary, card);
    card->setAction(m_aiEdit);
    m_aiSummary = text(QString(), 14, Theme::textMuted, card);
    m_aiSummary->setWordWrap(true);
    card->contentLayout()->addWidget(m_aiSummary);
    m_aiGatewayWarning = new QWidget(card);
    auto* warningRow = new QHBoxLayout(m_aiGatewayWarning);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->setSpacing(10);
    // One line beside its button: the card keeps its height in the two-column layout.
    warningRow->addWidget(text(EventDashboardController::aiGatewayWarningText(), 13, Theme::warning,
                               m_aiGatewayWarning, QFont::DemiBold),
                          1);
    m_aiGateway = new DashboardButton(QStringLiteral("AI GATEWAY"), QStringLiteral("arrow_forward"),
                                      DashboardButtonKind::Secondary, m_aiGatewayWarning);
    if (m_controller->canOpenAiGatewaySettings()) {
        m_aiGateway->setAction([this] { run(m_aiGateway, m_controller->openAiGatewaySettings()); });
    } else {
        // Hidden by its own call, so it stays hidden when the warning row around it is shown
        // later: Qt does not show a child that was hidden explicitly. The warning's text then
        // stands alone.
        m_aiGateway->hide();
    }
    m_aiGateway->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    warningRow->addWidget(m_aiGateway);
    // A fixed height keeps the row to its size hint, the figure by which sizeLowerRow() makes the
    // cards taller.
    m_aiGatewayWarning->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_aiGatewayWarning->hide();
    card->contentLayout()->addWidget(m_aiGatewayWarning);
    m_aiChips = new QGridLayout();
    m_aiChips->setHorizontalSpacing(8);
    m_aiChips->setVerticalSpacing(8);
    // Chips keep their own width, left to right.
    m_aiChips->setColumnStretch(3, 1);
    card->contentLayout()->addLayout(m_aiChips);
    card->contentLayout()->addStretch(1);
    return card;
}

// Builds the closed note and the buttons side by side in the same card; refreshControls() shows
// one of the two. Hold and close ask first, as they leave the screen, while resume runs at once.
DashboardCard* EventDashboardPage::makeControlsCard() {
    m_controls = new DashboardCard(QStringLiteral("Event Controls"), QStringLiteral("event"), this);
    QVBoxLayout* body = m_controls->contentLayout();
    m_closedNote = text(QStringLiteral("This event is permanently closed. Existing photos and the "
                                       "Live Wall remain available for viewing."),
                        14, Theme::textPrimary, m_controls);
    m_closedNote->setWordWrap(true);
    m_closedNote->setObjectName(QStringLiteral("closedNote"));
    // The translucent danger colour lets the card show through. The name selector ties the style
    // to this label.
    m_closedNote->setStyleSheet(
        QStringLiteral("#closedNote { background: %1; border: 1px solid %2; border-radius: 12px; "
                       "padding: 14px; }")
            .arg(faded(Theme::danger, 40).name(QColor::HexArgb),
                 faded(Theme::danger, 120).name(QColor::HexArgb)));
    body->addWidget(m_closedNote);
    m_controlButtons = new QWidget(m_controls);
    auto* buttons = new QVBoxLayout(m_controlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    m_hold = new DashboardButton(QStringLiteral("HOLD EVENT"), QStringLiteral("pause"),
                                 DashboardButtonKind::Warning, m_controlButtons);
    m_resume = new DashboardButton(QStringLiteral("RESUME EVENT"), QStringLiteral("play_arrow"),
                                   DashboardButtonKind::Success, m_controlButtons);
    m_close = new DashboardButton(QStringLiteral("CLOSE EVENT"), QStringLiteral("lock"),
                                  DashboardButtonKind::Danger, m_controlButtons);
    m_hold->setAction([this] { askToHold(); });
    m_resume->setAction([this] { run(m_resume, m_controller->resume()); });
    m_close->setAction([this] { askToClose(); });
    buttons->addWidget(m_hold);
    buttons->addWidget(m_resume);
    buttons->addWidget(PageChrome::divider(m_controlButtons));
    buttons->addWidget(m_close);
    body->addWidget(m_controlButtons);
    body->addStretch(1);
    return m_controls;
}

// Shows a controller sequence on its button: busy now, free again at the end, then a refresh().
// The callback is bound to the page and does not run once the page is gone. The button is guarded
// separately, since it could be deleted while the page lives on.
void EventDashboardPage::run(DashboardButton* button, QCoro::Task<> task) {
    const QPointer<DashboardButton> guarded(button);
    // Before the connect, because a task that ended without waiting runs the callback straight
    // away; set afterwards, the button would stay busy for good.
    button->setBusy(true);
    QCoro::connect(std::move(task), this, [this, guarded] {
        if (guarded) {
            guarded->setBusy(false);
        }
        refresh();
    });
}

// Brings the page in line with the controller and can be called at any time, any number of times.
// Costly or disturbing parts, such as the join code, the chips and the switch, are touched only
// when they differ from what is shown.
void EventDashboardPage::refresh() {
    const EventDashboardController& state = *m_controller;
    const EventModel& event = state.event();
    m_storageProblem->setText(state.storageProblem());
    m_storageProblem->parentWidget()->setVisible(!state.storageProblem().isEmpty());
    m_name->setFullText(event.eventName());
    m_client->setText(event.clientName());
    m_date->setText(EventDashboardController::dateText(event));
    m_badge->setStatus(event.status());
    m_preview->setEvent(event);
    if (m_wallJoinCode->isChecked() != state.showsJoinCodeOnWall()) {
        // Without the blocker setChecked() would emit toggled, and the handler would send the
        // controller's own value back to it as if the operator had pressed the switch.
        const QSignalBlocker quiet(m_wallJoinCode);
        m_wallJoinCode->setChecked(state.showsJoinCodeOnWall());
    }

    const Connection connection = state.connection();
    m_status->setText(EventDashboardController::connectionText(connection));
    m_connectionHint->setText(EventDashboardController::connectionHint(connection));
    paintDot(m_statusDot, connectionColor(connection));
    // Five of the six states show an icon or the waiting picture; none of them leaves the code of
    // an earlier session standing.
    switch (connection) {
    case Connection::Closed:
        m_joinCode->showIcon(QStringLiteral("lock"));
        break;
    case Connection::OnHold:
        m_joinCode->showIcon(QStringLiteral("pause"));
        break;
    case Connection::NotStarted:
    case Connection::Stopped:
        m_joinCode->showIcon(QStringLiteral("wifi_off"));
        break;
    case Connection::Preparing:
        m_joinCode->showWaiting();
        break;
    case Connection::Ready:
        // This case relies on connection() answering Ready only once joinUrl() holds a link. The
        // comparison spares drawing the same code again on each refresh.
        if (m_joinCode->code() != *state.joinUrl()) {
            m_joinCode->showCode(*state.joinUrl());
        }
        break;
    }
    m_pairing->setVisible(connection == Connection::Ready);
    // Written in the other states too, when the panel is hidden; pairingText() therefore looks at
    // the panel's visibility and not at the text.
    m_pairingText->setText(QStringLiteral("PAIRING CODE  ") + state.server().pairingCode);
    // Gives the button an action while it is enabled and an empty function otherwise. The sequence
    // is a pointer to a controller method, called at the press, so that each press starts a new
    // task. The button and the pointer are captured by value because the action outlives this
    // call. Both branches are spelled out as std::function to give the conditional one type.
    const auto action = [this](bool enabled, auto sequence, DashboardButton* button) {
        button->setAction(enabled ? std::function<void()>([this, button, sequence] {
            run(button, (m_controller->*sequence)());
        })
                                  : std::function<void()>());
    };
    action(state.canStartServer(), &EventDashboardController::startServer, m_start);
    action(state.canRefreshServer(), &EventDashboardController::refreshServer, m_refresh);
    action(state.canStopServer(), &EventDashboardController::stopServer, m_stop);

    m_progress->setVisible(state.isExporting());
    m_progressText->setVisible(state.isExporting());
    m_progressText->setText(state.exportProgressText());
    // With 12 of 48 done the bar stands at a quarter. A total of zero means that the amount is not
    // known yet, and a range from 0 to 0 makes a QProgressBar show movement instead of a value.
    if (state.exportTotal() > 0) {
        m_progress->setRange(0, state.exportTotal());
        m_progress->setValue(state.exportDone());
    } else {
        // Moving without a value while the export is being prepared.
        m_progress->setRange(0, 0);
    }
    // Set both ways on each refresh, so the button is freed by the same path that made it busy,
    // whether or not the export succeeded.
    m_export->setBusy(state.isExporting());
    m_export->setLabel(state.exportButtonText());

    refreshDesign();
    refreshAi();
    refreshControls();
}

// Works by position: tiles and values are filled in the order in which makeDesignCard() created
// them.
void EventDashboardPage::refreshDesign() {
    const EventDesign& design = m_controller->event().design();
    const bool custom = design.shape() == PhotoShape::CustomShape;
    DesignInfoTile* shape = m_designTiles.at(0);
    // An imported shape is known by its file; the others by their outline.
    shape->setValue(custom && design.customShapePath()
                        ? design.selectedShape() + QStringLiteral(" · ") +
                              QFileInfo(*design.customShapePath()).fileName()
                        : design.selectedShape());
    shape->setIcon(QStringLiteral("crop_square"));
    shape->setShape(design.shape());
    // The picture belongs to a custom shape alone. For the others the tile is given no image,
    // which also clears the one left from an imported shape.
    shape->setImage(custom ? design.customShapePath() : std::nullopt, DesignInfoTile::Fit::Contain);
    const std::optional<QString> pictures[] = {design.backgroundPath(), design.framePath(),
                                               design.logoPath()};
    for (int i = 0; i < 3; ++i) {
        DesignInfoTile* tile = m_designTiles.at(i + 1);
        // A missing path and an empty one both count as not selected.
        const bool selected = pictures[i] && !pictures[i]->isEmpty();
        tile->setValue(selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
        tile->setIcon(QStringLiteral("image"));
        // The background fills its tile, as i is 0 for it; the frame and the logo are shown whole.
        tile->setImage(selected ? pictures[i] : std::nullopt,
                       i == 0 ? DesignInfoTile::Fit::Fill : DesignInfoTile::Fit::Contain);
    }
    const QStringList values{design.nameFontFamily(),
                             design.messageFontFamily(),
                             design.nameTextColor(),
                             design.messageTextColor(),
                             formatSignedYAdjustment(design.nameYAdjustment()),
                             formatSignedYAdjustment(design.messageYAdjustment())};
    for (int i = 0; i < values.size(); ++i) {
        // Escaped because the labels read rich text: a font family with a < in it would otherwise
        // be taken for markup.
        m_designValues.at(i)->setText(values.at(i).toHtmlEscaped());
    }
    // The two colours with a swatch of what the guests' texts are drawn in.
    for (const int i : {2, 3}) {
        // Replaces the plain text that the loop above has just set at these two positions. The dot
        // is drawn in the colour that designTextColor() makes of the stored text, while the text
        // beside it stays as stored. Both values go into one arg() call, so a percent sign in the
        // first is not taken for a place to fill.
        m_designValues.at(i)->setText(
            QStringLiteral("<span style=\"color:%1\">\u25CF</span>&nbsp; %2")
                .arg(designTextColor(values.at(i)).name(), values.at(i).toHtmlEscaped()));
    }
    // Set anew on each refresh, so that an event closed in the meantime loses its edit action.
    m_designEdit->setAction(m_controller->canEdit() ? std::function<void()>([this] {
        run(m_designEdit, m_controller->editDesign());
    })
                                                    : std::function<void()>());
}

void EventDashboardPage::refreshAi() {
    m_aiBadge->setText(m_controller->aiBadgeText());
    m_aiBadge->setColor(
        Theme::color(m_controller->event().ai().enabled() ? Theme::live : Theme::paused));
    m_aiSummary->setText(m_controller->aiSummary());
    // isVisibleTo() tells whether the row would be seen if the page were shown. isVisible() would
    // be false as long as the page itself is hidden, as in the constructor's first refresh(). The
    // lower row is sized again only when the warning comes or goes.
    if (m_aiGatewayWarning->isVisibleTo(this) != m_controller->showsAiGatewayWarning()) {
        m_aiGatewayWarning->setVisible(m_controller->showsAiGatewayWarning());
        sizeLowerRow();
    }
    const QList<EventDashboardController::AiChip> chips = m_controller->aiChips();
    QStringList shown;
    for (const EventDashboardController::AiChip& chip : chips) {
        // The sign makes a style switched on or off count as a change although its name is the
        // same: "+Comic" becomes "-Comic", the lists differ, and the chips are built again.
        shown.append((chip.enabled ? QStringLiteral("+") : QStringLiteral("-")) + chip.name);
    }
    if (shown != m_shownChips) {
        m_shownChips = shown;
        // takeAt() hands the item over to the caller, and deleting a layout item does not delete
        // its widget, so both are deleted here, the widget first because it is reached through the
        // item.
        while (QLayoutItem* item = m_aiChips->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (int i = 0; i < chips.size(); ++i) {
            auto* chip =
                text(chips.at(i).name, 12, chips.at(i).enabled ? Theme::onAccent : Theme::textFaint,
                     this, QFont::DemiBold);
            chip->setStyleSheet(chips.at(i).enabled
                                    ? pillStyle(Theme::onAccent, Theme::accent)
                                    : pillStyle(Theme::textFaint, Theme::surfaceHigh));
            chip->setProperty("chipEnabled", chips.at(i).enabled);
            // Three chips a row: chip 4 goes to row 1, column 1. Column 3 stays empty and takes
            // the spare width, as makeAiCard() gave it the stretch.
            m_aiChips->addWidget(chip, i / 3, i % 3, Qt::AlignLeft);
        }
    }
    m_aiEdit->setLabel(m_controller->aiEditText());
    m_aiEdit->setAction(m_controller->canEdit() ? std::function<void()>([this] {
        run(m_aiEdit, m_controller->editAi());
    })
                                                : std::function<void()>());
}

// A change of the window often resizes the viewport and the canvas one after the other;
// m_fitPending lets the first of them ask for one fitPreview() and the rest pass. The event is
// only observed and goes on to its receiver. The timer is bound to the page, so it does not fire
// after the page is gone.
bool EventDashboardPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && !m_fitPending &&
        (watched == m_scroll->viewport() || watched == m_scroll->widget())) {
        // Once the layout has settled; a resize inside a layout pass would start another.
        m_fitPending = true;
        QTimer::singleShot(0, this, [this] {
            m_fitPending = false;
            fitPreview();
        });
    }
    return QWidget::eventFilter(watched, event);
}

// Limits the preview so that the connection card ends 12 pixels above the lower edge of the window
// when the page is scrolled to its top. Say the viewport is 900 high, the preview runs from 250 to
// 550 and the card ends at 1000: 450 lie below the preview, and the limit is 900 - 250 - 450 - 12
// = 188.
void EventDashboardPage::fitPreview() {
    // What stands between the preview and the connection card's bottom does not change with
    // the preview's height, so one pass settles it.
    QWidget* canvas = m_scroll->widget();
    constexpr int breathing = 12;
    // Measured on the canvas and not on the viewport, so the scroll position does not enter into
    // the result.
    const int previewTop = m_preview->mapTo(canvas, QPoint(0, 0)).y();
    const int previewBottom = previewTop + m_preview->height();
    const int cardBottom =
        m_connectionCard->mapTo(canvas, QPoint(0, m_connectionCard->height())).y();
    const int below = cardBottom - previewBottom;
    const int limit = m_scroll->viewport()->height() - previewTop - below - breathing;
    // A line of the card's text that wraps as the scroll bar comes and goes must not make the
    // preview grow and shrink in turn.
    constexpr int settled = 24;
    // With a limit of 188 in force, a new result of 200 is left aside and one of 212 is taken.
    // QWIDGETSIZE_MAX stands for a preview that has no limit yet, so the first result is applied.
    if (std::abs(limit - m_preview->heightLimit()) >= settled ||
        m_preview->heightLimit() == QWIDGETSIZE_MAX) {
        m_preview->setHeightLimit(limit);
    }
}

// Gives both lower cards the same fixed height while they are side by side, and frees them when
// stacked. With a warning 36 high and a spacing of 12, for example, the row grows from 188 to 236.
// It has to run whenever the arrangement or the warning's visibility changes.
void EventDashboardPage::sizeLowerRow() {
    int height = lowerRowHeight;
    // The list is checked first: it is empty until the constructor has made both cards, and
    // constFirst() below needs an entry.
    if (!m_lowerCards.isEmpty() && m_aiGatewayWarning->isVisibleTo(this)) {
        // The warning adds its line to the row rather than squeezing the chips.
        height += m_aiGatewayWarning->sizeHint().height() +
                  m_lowerCards.constFirst()->contentLayout()->spacing();
    }
    for (DashboardCard* card : m_lowerCards) {
        // Minimum and maximum are set together, which fixes the height; 0 and QWIDGETSIZE_MAX are
        // Qt's defaults and give the card back its natural height.
        card->setMinimumHeight(m_lowerSideBySide ? height : 0);
        card->setMaximumHeight(m_lowerSideBySide ? height : QWIDGETSIZE_MAX);
    }
}

// Hold and resume exclude each other. An event that is neither running nor paused nor closed is
// left with the close button alone.
void EventDashboardPage::refreshControls() {
    const EventStatus status = m_controller->event().status();
    m_closedNote->setVisible(status == EventStatus::Closed);
    m_controlButtons->setVisible(status != EventStatus::Closed);
    m_hold->setVisible(status == EventStatus::Running);
    m_resume->setVisible(status == EventStatus::Paused);
}

// The dialog is closed before the hold begins, and the progress is then shown on the page's own
// button.
void EventDashboardPage::askToHold() {
    auto* dialog = new DashboardConfirmDialog(
        QStringLiteral("Hold Event?"),
        QStringLiteral("Hold this event and stop mobile connections? You can resume the same "
                       "event later from the Events list with the same event ID, photos and guest "
                       "data."),
        QStringLiteral("HOLD EVENT"), QStringLiteral("pause"), DashboardButtonKind::Warning, this);
    // open() returns at once, so the dialog lives on the heap and deletes itself when it is
    // closed, whichever way that happens.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setConfirmAction([this, dialog] {
        dialog->accept();
        run(m_hold, m_controller->hold());
    });
    dialog->open();
}

// Unlike the hold, the question stays open until the controller has answered, so that a close that
// failed can be tried again from the same dialog.
void EventDashboardPage::askToClose() {
    auto* dialog = new DashboardConfirmDialog(
        QStringLiteral("Close Event?"),
        QStringLiteral("Close this event permanently? A closed event cannot be resumed."),
        QStringLiteral("CLOSE EVENT"), QStringLiteral("lock"), DashboardButtonKind::Danger, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog can be dismissed while the close is still being written, and it then deletes
    // itself; the callback below must find that out before it touches the button.
    const QPointer<DashboardConfirmDialog> guarded(dialog);
    dialog->setConfirmAction([this, guarded] {
        guarded->confirmButton()->setBusy(true);
        // The close runs with the question still open; only a close that went through leaves,
        // and the controller leaves for the home screen then.
        QCoro::connect(m_controller->closeEvent(), this, [guarded](bool closed) {
            if (!guarded) {
                return;
            }
            // Freed in both cases: after a failure the button has to take another press.
            guarded->confirmButton()->setBusy(false);
            if (closed) {
                guarded->accept();
            }
        });
    });
    dialog->open();
}

// Looked up on each call, since the page keeps no pointer to its dialogs, which delete themselves
// on closing.
DashboardConfirmDialog* EventDashboardPage::openDialog() const {
    return visibleDialog<DashboardConfirmDialog>(this);
}

QString EventDashboardPage::connectionText() const {
    return m_status->text();
}

// Returns the whole line with its heading, not the bare code, and an empty string while the panel
// is hidden.
QString EventDashboardPage::pairingText() const {
    return m_pairing->isVisibleTo(this) ? m_pairingText->text() : QString();
}

QString EventDashboardPage::aiSummaryText() const {
    return m_aiSummary->text();
}

// Read from the layout, so these are the names as shown, in order and without the signs that
// m_shownChips carries. Items that hold no label are passed over.
QStringList EventDashboardPage::aiChipTexts() const {
    QStringList texts;
    for (int i = 0; i < m_aiChips->count(); ++i) {
        if (const auto* label = qobject_cast<QLabel*>(m_aiChips->itemAt(i)->widget())) {
            texts.append(label->text());
        }
    }
    return texts;
}

// The number on the tile, which follows the controller's statistics from one statsChanged to the
// next.
int EventDashboardPage::photoCount() const {
    return m_photos->value();
}

QString EventDashboardPage::photoCountNote() const {
    return m_photos->note();
}

int EventDashboardPage::deviceCount() const {
    return m_devices->value();
}

// Paired with hideEvent(): the statistics run while the page is shown, so a hidden dashboard does
// not go on asking for counts.
void EventDashboardPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_controller->stats().start();
}

void EventDashboardPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_controller->stats().stop();
}

bool EventDashboardPage::isSaving() const {
    return m_controller->isSaving();
}

} // namespace glimmora
