/*
 * Builds the event form and wires it to a controller that the page owns. Edits go to the
 * controller's setters, and its changed() signal comes back to refresh(), which writes errors,
 * date and location into the fields. Complete details leave through designSetupRequested(), and
 * the page itself never switches screens. The constructor connects changed() before it starts
 * restoring the last location, so that a location found later is shown.
 */
#include "ui/create_event/create_event_page.h"

#include "ui/create_event/create_picker_field.h"
#include "ui/create_event/create_text_field.h"
#include "ui/create_event/event_date_dialog.h"
#include "ui/kit/back_button.h"
#include "ui/kit/centred_column.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/responsive_row.h"
#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"
#include "ui/kit/toggle_switch.h"
#include "ui/kit/visible_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace glimmora {

namespace {

using Field = CreateEventController::Field;

// Side by side once the panel's content is this wide.
constexpr int pairedFrom = 760;

} // namespace

// The chooser reads m_dialogs through the page when a folder is asked for, not while the
// controller is being built. The controller is a child of the page and is destroyed with it.
CreateEventPage::CreateEventPage(std::shared_ptr<FileDialogs> dialogs, QWidget* parent)
    : QWidget(parent), m_dialogs(std::move(dialogs)),
      m_controller(new CreateEventController(
          [this](QString title) -> QCoro::Task<std::optional<QString>> {
              // The lambda is a plain function that passes the task on, so no coroutine depends on
              // its captures.
              return m_dialogs->chooseFolder(this, std::move(title));
          },
          this)) {
    setObjectName(QStringLiteral("createEventPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_back = PageChrome::titledBarWithBack(this, column, QStringLiteral("Create Event"));
    connect(m_back, &BackButton::clicked, this, &CreateEventPage::backRequested);
    PageChrome::escapeGoesBack(this, m_back);

    auto* scroll = new QScrollArea(this);

    // Tab goes from control to control; the page scrolls to the one that takes the keyboard.

    scroll->setFocusPolicy(Qt::NoFocus);
    // Lets the canvas take the viewport's width, so the form reflows with the window instead of
    // keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_canvas = new CentredColumn(maxPanelWidth, scroll);
    // Starting values: resizeEvent() sets the side inset again from the real width.
    m_canvas->setInsets(32, 28, 28);
    m_panel = new QWidget(m_canvas);
    m_panel->setObjectName(QStringLiteral("createPanel"));
    // The rule names the panel, so its border and background do not spread to the widgets inside.
    // HexArgb keeps the alpha of a translucent colour.
    m_panel->setStyleSheet(
        QStringLiteral(
            "#createPanel { background: %1; border: 1px solid %2; border-radius: 20px; }")
            .arg(Theme::color(Theme::surface).name(QColor::HexArgb),
                 Theme::color(Theme::border).name(QColor::HexArgb)));
    m_canvas->addColumn(m_panel, 1, Qt::AlignTop);
    scroll->setWidget(m_canvas);
    column->addWidget(scroll, 1);

    auto* form = new QVBoxLayout(m_panel);
    form->setContentsMargins(30, 30, 30, 30);
    form->setSpacing(22);
    auto* heading = new QVBoxLayout();
    heading->setSpacing(6);
    heading->addWidget(PageChrome::label(QStringLiteral("Event Details"),
                                         Theme::font(24, QFont::Bold), Theme::textPrimary,
                                         m_panel));
    heading->addWidget(PageChrome::label(QStringLiteral("Enter the basic event details to get "
                                                        "started."),
                                         Theme::font(14), Theme::textMuted, m_panel));
    form->addLayout(heading);

    // Both field rows use the same threshold and the same parent, so they change between side by
    // side and stacked together. With form margins of 30, a content width of 760 means a panel of
    // 820.
    auto* names = new ResponsiveRow(pairedFrom, 20, m_panel);
    // An error under one field makes it taller; aligned at the top, its neighbour's input stays
    // level with it.
    names->setTopAligned(true);
    m_eventName =
        new CreateTextField(QStringLiteral("Event Name"), QStringLiteral("Enter event name"),
                            QStringLiteral("event"), names);
    m_clientName =
        new CreateTextField(QStringLiteral("Client Name"), QStringLiteral("Enter client name"),
                            QStringLiteral("person"), names);
    names->addWidget(m_eventName, 1);
    names->addWidget(m_clientName, 1);
    form->addWidget(names);

    auto* pickers = new ResponsiveRow(pairedFrom, 20, m_panel);
    pickers->setTopAligned(true);
    m_date = new CreatePickerField(QStringLiteral("Event Date"), QStringLiteral("event"),
                                   QStringLiteral("Select event date"), QString(), pickers);
    // The BROWSE label gives this field a button beside its face, and both lead to the one
    // pickRequested() connection below.
    m_location = new CreatePickerField(QStringLiteral("Save Location"), QStringLiteral("folder"),
                                       QStringLiteral("Choose where this event will be saved"),
                                       QStringLiteral("BROWSE"), pickers);
    pickers->addWidget(m_date, 1);
    pickers->addWidget(m_location, 1);
    form->addWidget(pickers);

    auto* phoneRow = new QWidget(m_panel);
    phoneRow->setObjectName(QStringLiteral("phoneRow"));
    phoneRow->setStyleSheet(QStringLiteral("#phoneRow { background: %1; border-radius: 14px; }")
                                .arg(Theme::color(Theme::surfaceHigh).name(QColor::HexArgb)));
    auto* phoneLayout = new QHBoxLayout(phoneRow);
    phoneLayout->setContentsMargins(16, 14, 16, 14);
    phoneLayout->setSpacing(14);
    auto* phoneIcon = new QLabel(phoneRow);
    // Made once at a fixed ratio of 2, so it does not follow a change of screen.
    phoneIcon->setPixmap(
        TintedIcon::pixmap(QStringLiteral("devices"), 22, Theme::color(Theme::accentSoft), 2));
    auto* phoneText = new QVBoxLayout();
    phoneText->setSpacing(2);
    phoneText->addWidget(PageChrome::label(QStringLiteral("Collect Phone Number"),
                                           Theme::font(15, QFont::DemiBold), Theme::textPrimary,
                                           phoneRow));
    phoneText->addWidget(PageChrome::label(QStringLiteral("Ask guests for their phone number."),
                                           Theme::font(13), Theme::textMuted, phoneRow));
    m_phone = new ToggleSwitch(phoneRow);
    phoneLayout->addWidget(phoneIcon);
    phoneLayout->addLayout(phoneText, 1);
    phoneLayout->addWidget(m_phone);
    form->addWidget(phoneRow);

    form->addWidget(PageChrome::divider(m_panel));
    auto* actions = new QHBoxLayout();
    // Takes the spare width, which pushes the button to the right.
    actions->addStretch(1);
    m_create = new DashboardButton(QStringLiteral("CREATE EVENT"), QStringLiteral("arrow_forward"),
                                   DashboardButtonKind::Primary, m_panel);
    actions->addWidget(m_create);
    form->addLayout(actions);

    connect(m_eventName, &CreateTextField::textEdited, m_controller,
            &CreateEventController::setEventName);
    connect(m_clientName, &CreateTextField::textEdited, m_controller,
            &CreateEventController::setClientName);
    connect(m_date, &CreatePickerField::pickRequested, this, &CreateEventPage::pickDate);
    // The task starts at once and its result arrives through changed(), so there is nothing left
    // to do when it ends.
    connect(m_location, &CreatePickerField::pickRequested, this,
            [this] { QCoro::connect(m_controller->selectSaveLocation(), this, [] {}); });
    connect(m_phone, &ToggleSwitch::toggled, m_controller,
            &CreateEventController::setCollectPhoneNumber);
    // When createEvent() returns nothing the page stays, and new errors arrive through changed().
    m_create->setAction([this] {
        if (const std::optional<NewEventDetails> details = m_controller->createEvent()) {
            emit designSetupRequested(*details);
        }
    });
    connect(m_controller, &CreateEventController::changed, this, &CreateEventPage::refresh);
    // Nothing has been emitted yet, so the fields get their first state here.
    refresh();
    QCoro::connect(m_controller->restoreLastSaveLocation(), this, [] {});
}

// One signal stands for every kind of change, so all errors and both picker values are written
// each time. The name inputs are left alone: setting the text of a line edit while someone types
// would move the cursor.
void CreateEventPage::refresh() {
    m_eventName->setError(m_controller->errorFor(Field::EventName));
    m_clientName->setError(m_controller->errorFor(Field::ClientName));
    m_date->setError(m_controller->errorFor(Field::EventDate));
    m_location->setError(m_controller->errorFor(Field::SaveLocation));
    m_date->setValue(m_controller->dateText());
    m_location->setValue(m_controller->saveLocation().value_or(QString()));
}

void CreateEventPage::pickDate() {
    // A second request while the picker is open does nothing, so two dialogs cannot compete for
    // the date.
    if (dateDialog()) {
        return;
    }
    auto* dialog =
        new EventDateDialog(m_controller->pickerStartDate(), CreateEventController::firstDate,
                            CreateEventController::lastDate, this);
    // Without this each closed picker would stay behind as a hidden child of the page. Deletion is
    // deferred, so the accepted handler below can still read the selected day.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { m_controller->setEventDate(dialog->selectedDate()); });
    // Returns at once instead of running an event loop of its own, which is why the day is
    // collected in the handler above.
    dialog->open();
}

EventDateDialog* CreateEventPage::dateDialog() const {
    return visibleDialog<EventDateDialog>(this);
}

void CreateEventPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The side inset goes by the page's width, the form margins by the panel's own. A page 699
    // wide gets 18 at the sides, one of 700 gets 32.
    const int side = event->size().width() >= 700 ? 32 : 18;
    m_canvas->setInsets(side, 28, 28);
    const int inner = m_panel->width() >= 600 ? 30 : 20;
    m_panel->layout()->setContentsMargins(inner, inner, inner, inner);
}

} // namespace glimmora
