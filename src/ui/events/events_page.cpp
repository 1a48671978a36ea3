/*
 * Shows the events found at a chosen location and lets the operator pick another location or open
 * an event. The EventsController holds the location, the list, the photo counts and the loading
 * state, and gets the folder dialog from the page as a function. Its changed signal runs
 * refresh(), which selects one of four stacked panels, rebuilds the cards if the list differs and
 * passes each card its photo count. Opening an event and going back leave the page as signals.
 */
#include "ui/events/events_page.h"

#include "ui/events/load_event_card.h"
#include "ui/kit/back_button.h"
#include "ui/kit/centred_column.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/progress_spinner.h"
#include "ui/kit/responsive_row.h"
#include "ui/kit/screen_notices.h"
#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace glimmora {

// The function given to the controller captures the page and uses m_dialogs only when it is
// called, with the page as the dialog's parent.
EventsPage::EventsPage(std::shared_ptr<FileDialogs> dialogs, QWidget* parent)
    : QWidget(parent), m_dialogs(std::move(dialogs)),
      m_controller(new EventsController(
          [this](QString title) -> QCoro::Task<std::optional<QString>> {
              // The lambda is no coroutine itself: it just returns the task from chooseFolder(),
              // so none of its captures have to survive a suspension.
              return m_dialogs->chooseFolder(this, std::move(title));
          },
          this)) {
    setObjectName(QStringLiteral("eventsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_back = PageChrome::titledBarWithBack(this, column, QStringLiteral("Load Event"));
    connect(m_back, &BackButton::clicked, this, &EventsPage::backRequested);
    PageChrome::escapeGoesBack(this, m_back);

    auto* centred = new CentredColumn(maxBodyWidth, this);
    m_body = new QWidget(centred);
    centred->addColumn(m_body, 1);
    column->addWidget(centred, 1);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(32, 28, 32, 24);
    body->setSpacing(8);
    body->addWidget(PageChrome::label(QStringLiteral("Saved Events"), Theme::font(26, QFont::Bold),
                                      Theme::textPrimary, m_body));
    body->addWidget(PageChrome::label(QStringLiteral("Select an existing event to continue."),
                                      Theme::font(14), Theme::textMuted, m_body));
    body->addSpacing(14);

    m_locationRow = new ResponsiveRow(0, 12, m_body);
    auto* box = new QWidget(m_locationRow);
    box->setObjectName(QStringLiteral("locationBox"));
    box->setStyleSheet(
        QStringLiteral(
            "#locationBox { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(Theme::color(Theme::surface).name(QColor::HexArgb),
                 Theme::color(Theme::border).name(QColor::HexArgb)));
    box->setMinimumHeight(46);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(14, 8, 14, 8);
    auto* folderIcon = new QLabel(box);
    folderIcon->setPixmap(
        TintedIcon::pixmap(QStringLiteral("folder"), 18, Theme::color(Theme::textMuted), 2));
    m_location = new ElidedLabel(box);
    m_location->setFont(Theme::font(14));
    PageChrome::setTextColor(m_location, Theme::textPrimary);
    boxRow->addWidget(folderIcon);
    boxRow->addWidget(m_location, 1);
    m_select = new DashboardButton(QStringLiteral("SELECT LOCATION"), QStringLiteral("folder_open"),
                                   DashboardButtonKind::Secondary, m_locationRow);
    // The result is not used here, because location, list and notices reach the page through the
    // controller's signals.
    m_select->setAction(
        [this] { QCoro::connect(m_controller->selectEventLocation(), this, [] {}); });
    m_select->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_locationRow->addWidget(box, 1);
    m_locationRow->addWidget(m_select, 0);
    body->addWidget(m_locationRow);
    body->addSpacing(16);

    m_content = new QStackedWidget(m_body);
    m_noLocation = makeEmptyPanel(QStringLiteral("Choose an event location"),
                                  QStringLiteral("Select your event save location to view existing "
                                                 "events."));
    m_loading = new QWidget(m_content);
    auto* loadingLayout = new QVBoxLayout(m_loading);
    // One part of the free height goes above the spinner and two below, so it sits about a third
    // of the way down. The empty panels use the same proportions.
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new ProgressSpinner(m_loading), 0, Qt::AlignHCenter);
    loadingLayout->addStretch(2);
    m_empty = makeEmptyPanel(QStringLiteral("No events found"),
                             QStringLiteral("Create an event to get started."));
    auto* scroll = new QScrollArea(m_content);
    // Tab goes from control to control; the page scrolls to the one that takes the keyboard.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_cardColumn = new QVBoxLayout(m_list);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(12);
    // This stretch stays the last item and keeps a short list at the top; rebuildCards() inserts
    // the cards in front of it.
    m_cardColumn->addStretch(1);
    scroll->setWidget(m_list);
    // The order matters: refresh() reaches the scroll area by its index, 3, as there is no member
    // for it, while the other three are selected by pointer.
    for (QWidget* state : {m_noLocation, m_loading, m_empty, static_cast<QWidget*>(scroll)}) {
        m_content->addWidget(state);
    }
    body->addWidget(m_content, 1);

    m_notices = new ScreenNotices(this);
    connect(m_controller, &EventsController::changed, this, &EventsPage::refresh);
    connect(m_controller, &EventsController::notice, this,
            [this](const QString& message) { m_notices->showNotice(message); });
    // Shows the state before anything is restored. The restore comes last because a QCoro task
    // starts running at once, so the signals must be connected and the panels built by then.
    refresh();
    QCoro::connect(m_controller->restoreLastEventLocation(), this, [] {});
}

QWidget* EventsPage::makeEmptyPanel(const QString& title, const QString& text) {
    auto* panel = new QWidget(m_content);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 40, 24, 40);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto* icon = new QLabel(panel);
    icon->setPixmap(
        TintedIcon::pixmap(QStringLiteral("folder_open"), 48, Theme::color(Theme::textFaint), 2));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* heading =
        PageChrome::label(title, Theme::font(18, QFont::Bold), Theme::textPrimary, panel);
    // Both empty panels use this name for their heading, so emptyTitle() has to search within the
    // panel on show and not in the whole page.
    heading->setObjectName(QStringLiteral("emptyTitle"));
    layout->addWidget(heading, 0, Qt::AlignHCenter);
    auto* line = PageChrome::label(text, Theme::font(14), Theme::textMuted, panel);
    line->setAlignment(Qt::AlignHCenter);
    line->setWordWrap(true);
    layout->addWidget(line);
    layout->addStretch(2);
    return panel;
}

void EventsPage::refresh() {
    const std::optional<QString>& location = m_controller->location();
    m_location->setFullText(location ? *location : QStringLiteral("No event location selected"));
    PageChrome::setTextColor(m_location, location ? Theme::textPrimary : Theme::textFaint);
    switch (m_controller->content()) {
    case EventsController::Content::NoLocation:
        m_content->setCurrentWidget(m_noLocation);
        break;
    case EventsController::Content::Loading:
        m_content->setCurrentWidget(m_loading);
        break;
    case EventsController::Content::Empty:
        m_content->setCurrentWidget(m_empty);
        break;
    case EventsController::Content::Events:
        m_content->setCurrentIndex(3);
        break;
    }
    // Comparing the lists keeps the cards when only the counts or the loading state changed. At
    // the start both lists are empty, so nothing is built.
    if (m_shownEvents != m_controller->events()) {
        rebuildCards();
    }
    // Runs on every refresh, not only after a rebuild, since the counts arrive later than the
    // events. Until then each card is given an empty value.
    for (LoadEventCard* card : m_cards) {
        card->setPhotoCount(m_controller->photoCount(card->event().eventId()));
    }
}

void EventsPage::rebuildCards() {
    // Deleted cards leave the layout by themselves, so only the stretch remains in the column.
    qDeleteAll(m_cards);
    m_cards.clear();
    m_shownEvents = m_controller->events();
    for (const EventModel& event : m_shownEvents) {
        auto* card = new LoadEventCard(event, m_list);
        // The event is captured by value: the loop's reference points into m_shownEvents, which
        // the next rebuild replaces.
        connect(card, &LoadEventCard::clicked, this, [this, event] { emit eventOpened(event); });
        // The index just before the stretch. The first card finds a count of 1 and goes to 0; with
        // three cards in place the count is 4 and the next goes to 3, so list order is kept.
        m_cardColumn->insertWidget(m_cardColumn->count() - 1, card);
        m_cards.append(card);
    }
}

void EventsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // From wideFrom on, the location box and its button share a row and the side margins are 32;
    // below that they are stacked with margins of 18. This replaces the margins set in the
    // constructor.
    const bool wide = event->size().width() >= wideFrom;
    const int side = wide ? 32 : 18;
    m_body->layout()->setContentsMargins(side, 28, side, 24);
    m_locationRow->setSideBySide(wide);
}

QString EventsPage::locationText() const {
    // Returns the whole path, even when the label shows it shortened.
    return m_location->fullText();
}

QString EventsPage::emptyTitle() const {
    QWidget* shown = m_content->currentWidget();
    // While the spinner or the cards are on show there is no heading to report, so the result is
    // an empty string.
    if (shown != m_noLocation && shown != m_empty) {
        return QString();
    }
    const auto* title = shown->findChild<QLabel*>(QStringLiteral("emptyTitle"));
    return title ? title->text() : QString();
}

bool EventsPage::showsSpinner() const {
    return m_content->currentWidget() == m_loading;
}

} // namespace glimmora
