/*
 * Builds the setup screen for one event's AI styles and keeps its widgets in step with an
 * AiImageSetupController, which holds the event and decides what may change. User input goes to
 * the controller as calls such as addTemplate(), setStyleEnabled() or save(); its changed signal
 * comes back to refresh(), which reads the state again and rewrites the widgets from it. Style
 * cards are reconciled by id and then laid out in one to three columns by page width. The
 * constructor must build every part before the first refresh(), because refresh() uses nearly all
 * the member widgets without null checks.
 */
#include "ui/ai_setup/ai_image_setup_page.h"

#include "ui/ai_setup/ai_style_card.h"
#include "ui/ai_setup/ai_style_delete_dialog.h"
#include "ui/ai_setup/ai_style_editor_dialog.h"
#include "ui/ai_setup/ai_template_chooser_dialog.h"
#include "ui/kit/back_button.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/dashboard_card.h"
#include "ui/kit/page_chrome.h"
#include "ui/kit/pill_badge.h"
#include "ui/kit/screen_notices.h"
#include "ui/kit/theme.h"
#include "ui/kit/toggle_switch.h"
#include "ui/kit/visible_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace glimmora {

namespace {

constexpr int gap = 20;

QLabel* text(const QString& value, int size, QRgb color, QWidget* parent,
             QFont::Weight weight = QFont::Normal) {
    return PageChrome::label(value, Theme::font(size, weight), color, parent);
}

} // namespace

// The event and services are moved into the controller, so the builders below must ask
// m_controller for them and not use the parameters.
AiImageSetupPage::AiImageSetupPage(EventModel event, AiSetupServices services, Mode mode,
                                   QWidget* parent)
    : QWidget(parent),
      m_controller(new AiImageSetupController(std::move(event), std::move(services), mode, this)) {
    setObjectName(QStringLiteral("aiImageSetupPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // topBar() hands its inner row back through this pointer, and the lines below add the bar's
    // controls to that row.
    QHBoxLayout* barRow = nullptr;
    column->addWidget(PageChrome::topBar(this, &barRow));
    barRow->setContentsMargins(12, 0, 18, 0);
    if (mode == Mode::Editing) {
        // In Creating mode this branch is skipped and m_back stays null, which is why refresh()
        // tests it before use.
        m_back = new BackButton(this);
        connect(m_back, &QAbstractButton::clicked, this, &AiImageSetupPage::goBack);
        barRow->addWidget(m_back);
        barRow->addSpacing(8);
    } else {
        barRow->addSpacing(10);
    }
    barRow->addWidget(
        text(QStringLiteral("AI Image Setup"), 18, Theme::textPrimary, this, QFont::Bold));
    barRow->addStretch(1);
    // No action is set here; refresh() installs it, since it depends on whether a save is running.
    m_save =
        new DashboardButton(QStringLiteral("SAVE"), QString(), DashboardButtonKind::Primary, this);
    barRow->addWidget(m_save);
    column->addWidget(PageChrome::divider(this));
    // Placed above the scroll area, so a refused save stays in view however far the page is
    // scrolled.
    column->addWidget(makeProblemPanel(this));

    m_scroll = new QScrollArea(this);

    // Tab goes from control to control; the page scrolls to the one that takes the keyboard.

    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* canvas = new QWidget(m_scroll);
    canvas->setAutoFillBackground(true);
    m_centring = new QHBoxLayout(canvas);
    auto* content = new QWidget(canvas);
    content->setMaximumWidth(maxContentWidth);
    // The content has the only non-zero stretch, so it takes the full width until it reaches
    // maxContentWidth; what is left then goes to the two side spacers. With 1544 pixels inside the
    // margins, the content gets 1320 and each side 112.
    m_centring->addStretch(0);
    m_centring->addWidget(content, 1);
    m_centring->addStretch(0);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(gap);
    QWidget* header = makeHeader(content);
    stack->addWidget(header);
    stack->addWidget(makeAiCard(content));
    stack->addWidget(makeActions(content));
    stack->addSpacing(6);
    stack->addWidget(makeStylesHeading(content));
    m_cardArea = new QWidget(content);
    m_cardGrid = new QGridLayout(m_cardArea);
    m_cardGrid->setContentsMargins(DashboardCard::glowMargin, 0, DashboardCard::glowMargin, 0);
    m_cardGrid->setSpacing(16);
    stack->addWidget(m_cardArea);
    // The empty panel gets a row of its own for the glow margin. refreshCards() hides this row
    // through parentWidget(), so the panel must stay a direct child of it.
    auto* emptyRow = new QWidget(content);
    auto* emptyLine = new QHBoxLayout(emptyRow);
    emptyLine->setContentsMargins(DashboardCard::glowMargin, 0, DashboardCard::glowMargin, 0);
    emptyLine->addWidget(makeEmptyPanel(emptyRow));
    stack->addWidget(emptyRow);
    auto* note = text(QStringLiteral("Prompts remain operator-only. Guests only see the style name "
                                     "in the guest flow."),
                      13, Theme::textFaint, content);
    note->setWordWrap(true);
    // Text lines up with the cards' edges, inside their glow margin.
    for (QWidget* widget : {header, static_cast<QWidget*>(note)}) {
        widget->setContentsMargins(DashboardCard::glowMargin, 0, DashboardCard::glowMargin, 0);
    }
    stack->addWidget(note);
    stack->addStretch(1);
    m_scroll->setWidget(canvas);
    column->addWidget(m_scroll, 1);

    m_notices = new ScreenNotices(this);

    // Connected only now that every widget exists, since refresh() writes to them.
    connect(m_controller, &AiImageSetupController::changed, this, &AiImageSetupPage::refresh);
    connect(m_controller, &AiImageSetupController::finished, this, &AiImageSetupPage::finished);
    refresh();
    // The check starts last, so a change it reports reaches a finished and connected page. Its
    // completion needs no handling here, hence the empty callback; the warning's visibility is
    // read from the controller in refresh().
    QCoro::connect(m_controller->checkAiGateway(), this, [] {});
}

AiImageSetupPage::~AiImageSetupPage() = default;

// The event name is read once, while the page is built; refresh() does not update it.
QWidget* AiImageSetupPage::makeHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* lines = new QVBoxLayout(header);
    lines->setContentsMargins(0, 4, 0, 0);
    lines->setSpacing(6);
    auto* name =
        text(m_controller->event().eventName(), 30, Theme::textPrimary, header, QFont::Bold);
    name->setWordWrap(true);
    lines->addWidget(name);
    auto* line = text(QStringLiteral("Choose ready-made AI themes or create custom prompt-based "
                                     "styles for this event."),
                      15, Theme::textMuted, header);
    line->setWordWrap(true);
    lines->addWidget(line);
    return header;
}

QWidget* AiImageSetupPage::makeAiCard(QWidget* parent) {
    auto* card =
        new DashboardCard(QStringLiteral("AI Experience"), QStringLiteral("auto_awesome"), parent);
    card->setHighlighted(true);
    m_aiSwitch = new ToggleSwitch(card);
    m_aiSwitch->setAccessibleName(QStringLiteral("AI Experience"));
    card->setAction(m_aiSwitch);
    auto* explain = text(QStringLiteral("Enable or disable AI generation for this event without "
                                        "deleting saved styles."),
                         14, Theme::textMuted, card);
    explain->setWordWrap(true);
    card->contentLayout()->addWidget(explain);
    // The warning and its button share one container, so refresh() shows or hides both with a
    // single call. It starts hidden until the controller asks for it.
    m_aiGatewayWarning = new QWidget(card);
    auto* warningRow = new QHBoxLayout(m_aiGatewayWarning);
    warningRow->setContentsMargins(0, 4, 0, 0);
    warningRow->setSpacing(12);
    QLabel* warning = text(AiImageSetupController::aiGatewayWarningText(), 14, Theme::warning,
                           m_aiGatewayWarning, QFont::DemiBold);
    warning->setWordWrap(true);
    warningRow->addWidget(warning, 1);
    m_aiGateway = new DashboardButton(QStringLiteral("AI GATEWAY"), QStringLiteral("arrow_forward"),
                                      DashboardButtonKind::Secondary, m_aiGatewayWarning);
    if (m_controller->canOpenAiGatewaySettings()) {
        // The button stays busy until the settings task completes. It is also the context object
        // of the callback, so the callback is dropped if the button has been destroyed by then.
        m_aiGateway->setAction([this] {
            m_aiGateway->setBusy(true);
            QCoro::connect(m_controller->openAiGatewaySettings(), m_aiGateway,
                           [this] { m_aiGateway->setBusy(false); });
        });
    } else {
        // Whether the settings can be opened is decided once, here; without a way to them the
        // warning text stands alone.
        m_aiGateway->hide();
    }
    warningRow->addWidget(m_aiGateway, 0, Qt::AlignVCenter);
    m_aiGatewayWarning->hide();
    card->contentLayout()->addWidget(m_aiGatewayWarning);
    // When the controller refuses the change, the switch has already flipped on screen, so
    // refresh() sets it back to the controller's value.
    connect(m_aiSwitch, &QAbstractButton::toggled, this, [this](bool enabled) {
        if (!m_controller->setAiEnabled(enabled)) {
            refresh();
        }
    });
    return card;
}

QWidget* AiImageSetupPage::makeActions(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(DashboardCard::glowMargin, 0, DashboardCard::glowMargin, 0);
    buttons->setSpacing(12);
    // Neither button gets an action here; refresh() sets or clears both according to canEdit().
    m_chooseTemplate =
        new DashboardButton(QStringLiteral("CHOOSE TEMPLATE"), QStringLiteral("auto_awesome"),
                            DashboardButtonKind::Primary, row);
    m_createStyle =
        new DashboardButton(QStringLiteral("CREATE CUSTOM STYLE"), QStringLiteral("magic_wand"),
                            DashboardButtonKind::Secondary, row);
    buttons->addWidget(m_chooseTemplate);
    buttons->addWidget(m_createStyle);
    buttons->addStretch(1);
    return row;
}

QWidget* AiImageSetupPage::makeStylesHeading(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(DashboardCard::glowMargin, 0, DashboardCard::glowMargin, 0);
    line->setSpacing(12);
    line->addWidget(text(QStringLiteral("Event Styles"), 20, Theme::textPrimary, row, QFont::Bold));
    // The badge is empty until refresh() writes the count.
    m_count = new PillBadge(QString(), Theme::color(Theme::accentSoft), row);
    line->addWidget(m_count);
    line->addStretch(1);
    return row;
}

QWidget* AiImageSetupPage::makeEmptyPanel(QWidget* parent) {
    m_emptyPanel = new QWidget(parent);
    // The name must match the #emptyStyles selector below, which keeps the background and border
    // off the labels inside the panel.
    m_emptyPanel->setObjectName(QStringLiteral("emptyStyles"));
    // A plain QWidget needs this attribute to paint a background from a style sheet.
    m_emptyPanel->setAttribute(Qt::WA_StyledBackground);
    m_emptyPanel->setStyleSheet(
        QStringLiteral(
            "#emptyStyles { background: %1; border: 1px solid %2; border-radius: 18px; }")
            .arg(Theme::color(Theme::surface).name(QColor::HexArgb),
                 Theme::overlay(40).name(QColor::HexArgb)));
    auto* lines = new QVBoxLayout(m_emptyPanel);
    lines->setContentsMargins(24, 36, 24, 36);
    lines->setSpacing(8);
    auto* title = text(QStringLiteral("No AI styles added yet"), 17, Theme::textPrimary,
                       m_emptyPanel, QFont::Bold);
    auto* hint = text(QStringLiteral("Choose a ready-made template or create a custom style."), 14,
                      Theme::textMuted, m_emptyPanel);
    title->setAlignment(Qt::AlignCenter);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    lines->addWidget(title);
    lines->addWidget(hint);
    return m_emptyPanel;
}

QWidget* AiImageSetupPage::makeProblemPanel(QWidget* parent) {
    // Stays until the next save: the operator may be busy when a save is refused.
    m_problem = new QWidget(parent);
    m_problem->setObjectName(QStringLiteral("saveProblem"));
    m_problem->setAttribute(Qt::WA_StyledBackground);
    // The same error colour is used at two strengths: alpha 28 of 255, about 11%, for the fill and
    // 120, about 47%, for the bottom edge.
    QColor wash = Theme::color(Theme::error);
    wash.setAlpha(28);
    QColor edge = Theme::color(Theme::error);
    edge.setAlpha(120);
    m_problem->setStyleSheet(
        QStringLiteral("#saveProblem { background: %1; border-bottom: 1px solid %2; }")
            .arg(wash.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(m_problem);
    row->setContentsMargins(28, 14, 28, 14);
    row->setSpacing(12);
    m_problemText = text(QString(), 14, Theme::error, m_problem, QFont::DemiBold);
    m_problemText->setObjectName(QStringLiteral("saveProblemText"));
    m_problemText->setWordWrap(true);
    // Lets the operator select the message with the mouse and copy it.
    m_problemText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_problemText, 1);
    m_saveUnregistered = new DashboardButton(QStringLiteral("SAVE WITHOUT REGISTERING"), QString(),
                                             DashboardButtonKind::Secondary, m_problem);
    m_saveUnregistered->setObjectName(QStringLiteral("saveUnregisteredButton"));
    // The bool result is ignored here and in the next button; the panel takes its text from the
    // controller's saveProblem() in refresh().
    m_saveUnregistered->setAction(
        [this] { QCoro::connect(m_controller->saveUnregistered(), this, [](bool) {}); });
    m_continueWithoutAi =
        new DashboardButton(QStringLiteral("CONTINUE WITHOUT AI"), QStringLiteral("arrow_forward"),
                            DashboardButtonKind::Secondary, m_problem);
    m_continueWithoutAi->setObjectName(QStringLiteral("continueWithoutAiButton"));
    m_continueWithoutAi->setAction(
        [this] { QCoro::connect(m_controller->continueWithoutAi(), this, [](bool) {}); });
    m_problemGateway = new DashboardButton(QStringLiteral("AI GATEWAY"), QString(),
                                           DashboardButtonKind::Secondary, m_problem);
    m_problemGateway->setObjectName(QStringLiteral("problemGatewayButton"));
    // No check is needed for whether the settings can be opened, because refresh() shows this
    // button only when canOpenAiGatewaySettings() is true.
    m_problemGateway->setAction([this] {
        m_problemGateway->setBusy(true);
        QCoro::connect(m_controller->openAiGatewaySettings(), m_problemGateway,
                       [this] { m_problemGateway->setBusy(false); });
    });
    for (QWidget* button : {m_saveUnregistered, m_continueWithoutAi, m_problemGateway}) {
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    m_problem->hide();
    return m_problem;
}

QString AiImageSetupPage::saveProblemText() const {
    return m_problemText->text();
}

// Rewrites the widgets from the controller's whole state rather than from a single change, so it
// can be called at any time and repeatedly. Handlers also call it after a refused change to bring
// the widgets back in line.
void AiImageSetupPage::refresh() {
    const AiImageSetupController& state = *m_controller;
    const bool editable = state.canEdit();
    m_save->setBusy(state.isSaving());
    m_save->setLabel(state.isSaving() ? QStringLiteral("SAVING...") : QStringLiteral("SAVE"));
    // During a save the action is an empty function, so this button cannot start a second save()
    // while the first runs.
    m_save->setAction(state.isSaving() ? std::function<void()>() : std::function<void()>([this] {
        QCoro::connect(m_controller->save(), this, [](bool) {});
    }));
    if (m_back) {
        m_back->setEnabled(state.canGoBack());
    }
    {
        // setChecked() would emit toggled, and the handler from makeAiCard() would send the value
        // back to setAiEnabled() as if the operator had clicked. The blocker ends with this scope,
        // so later clicks are heard again.
        const QSignalBlocker blocker(m_aiSwitch);
        m_aiSwitch->setChecked(state.aiEnabled());
    }
    m_aiSwitch->setEnabled(state.canSwitchAi());
    m_aiGatewayWarning->setVisible(state.showsAiGatewayWarning());
    // An empty problem text hides the whole panel, so the text and the panel's visibility always
    // change together.
    m_problemText->setText(state.saveProblem());
    m_problem->setVisible(!state.saveProblem().isEmpty());
    m_saveUnregistered->setVisible(state.canGoOnWithoutRegistering());
    m_continueWithoutAi->setVisible(state.canGoOnWithoutRegistering());
    // Two conditions must hold: this problem allows going on without registering, and there is a
    // way to open the settings.
    m_problemGateway->setVisible(state.canGoOnWithoutRegistering() &&
                                 state.canOpenAiGatewaySettings());
    m_chooseTemplate->setAction(editable ? std::function<void()>([this] { openTemplateChooser(); })
                                         : std::function<void()>());
    m_createStyle->setAction(editable ? std::function<void()>([this] { openStyleEditor(); })
                                      : std::function<void()>());
    m_count->setText(QStringLiteral("%1 SAVED").arg(state.styles().size()));
    refreshCards();
}

// Matches the existing cards against the controller's styles in one pass, reusing, creating or
// retiring cards, then lays them out if needed.
void AiImageSetupPage::refreshCards() {
    // Cards are kept by style id, so a switched style fades rather than being made anew.
    QHash<QString, AiStyleCard*> kept;
    QList<AiStyleCard*> shown;
    for (const EventAiStyle& style : m_controller->styles()) {
        // take() also removes the card from m_cards, so what remains there after the loop belongs
        // to styles that are gone. With cards A, B, C and styles A, C, D, the loop reuses A and C,
        // creates D and leaves B behind. For an unknown id take() returns null.
        AiStyleCard* card = m_cards.take(style.id());
        if (!card) {
            card = new AiStyleCard(style, m_cardArea);
            connect(card, &AiStyleCard::enabledToggled, this,
                    [this](const QString& id, bool enabled) {
                        if (!m_controller->setStyleEnabled(id, enabled)) {
                            refresh();
                        }
                    });
            connect(card, &AiStyleCard::editRequested, this,
                    [this](const QString& id) { openStyleEditor(id); });
            connect(card, &AiStyleCard::deleteRequested, this, &AiImageSetupPage::askToDelete);
        } else if (!(card->style() == style)) {
            // Reached only when the style's data differs, so an unchanged card is left alone.
            card->setStyle(style);
        }
        card->setLocked(!m_controller->canEdit());
        kept.insert(style.id(), card);
        shown.append(card);
    }
    for (AiStyleCard* gone : std::as_const(m_cards)) {
        // Hidden at once because deleteLater() waits for the event loop, and the card would
        // otherwise stay on screen until then.
        gone->hide();
        gone->deleteLater();
    }
    m_cards = kept;
    // Compares card pointers in order, so an added, removed or moved style counts, but an edited
    // one that kept its card does not. It must run before m_shownCards is overwritten.
    const bool reordered = shown != m_shownCards;
    m_shownCards = shown;
    m_emptyPanel->parentWidget()->setVisible(shown.isEmpty());
    m_cardArea->setVisible(!shown.isEmpty());
    if (reordered) {
        // Zero is never a real column count, so it defeats the early return in arrangeCards() and
        // forces a new layout at the same width.
        m_columns = 0;
    }
    arrangeCards();
}

// Picks the column count from the page's width: 1120 and up gives three, 720 to 1119 two, and
// below 720 one. It runs on every resize, so it returns early while the count stays the same; a
// caller that changed the cards must reset m_columns first.
void AiImageSetupPage::arrangeCards() {
    const int columns = width() >= threeColumnsFrom ? 3 : width() >= wideFrom ? 2 : 1;
    if (columns == m_columns) {
        return;
    }
    m_columns = columns;
    // All cards leave the grid before any is added again, so none keeps its old cell. Removing a
    // new card that is not in the grid yet does nothing.
    for (AiStyleCard* card : std::as_const(m_shownCards)) {
        m_cardGrid->removeWidget(card);
    }
    for (int i = 0; i < m_shownCards.size(); ++i) {
        // Fills row by row: with three columns, the card at index 4 goes to row 1, column 1.
        m_cardGrid->addWidget(m_shownCards.at(i), i / columns, i % columns);
        // A child created while its parent is already visible starts hidden, so new cards must be
        // shown explicitly.
        m_shownCards.at(i)->show();
    }
    // Goes over all three possible columns, not just those in use. After a change from three to
    // two, column 2 must lose its stretch or it would still claim a share of the width.
    for (int c = 0; c < 3; ++c) {
        m_cardGrid->setColumnStretch(c, c < columns ? 1 : 0);
    }
}

int AiImageSetupPage::sideMargin() const {
    return width() >= wideFrom ? 28 : 18;
}

// Both the side margins and the column count depend on the page's width. The layout made in the
// constructor uses a provisional width, which the first resize event corrects.
void AiImageSetupPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_centring->setContentsMargins(sideMargin(), 24, sideMargin(), 32);
    arrangeCards();
}

void AiImageSetupPage::keyPressEvent(QKeyEvent* event) {
    // Escape reaches the page from any child that leaves it alone; it counts as back.
    if (event->key() == Qt::Key_Escape) {
        goBack();
        // Accepting the event stops Escape from travelling on to the parent widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only passes the request on; the page does not close itself. If the controller ends the editing,
// its finished signal is forwarded as the page's own.
void AiImageSetupPage::goBack() {
    m_controller->goBack();
}

void AiImageSetupPage::openTemplateChooser() {
    // The method is public and can be called without the button, so it checks canEdit() itself.
    if (!m_controller->canEdit()) {
        return;
    }
    // The chooser gets a function to ask which templates are taken, so it needs no access to the
    // controller.
    auto* dialog = new AiTemplateChooserDialog(
        [this](const QString& id) { return m_controller->isTemplateAdded(id); }, this);
    // open() returns at once while the dialog stays on screen, so the dialog lives on the heap and
    // deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->fitTo(window()->size());
    connect(dialog, &AiTemplateChooserDialog::templateChosen, this,
            [this](const QString& id) { m_controller->addTemplate(id); });
    dialog->open();
}

// With an id, the editor opens filled with that style's name and prompt; without one, both fields
// start empty. An id that matches no style opens nothing.
void AiImageSetupPage::openStyleEditor(const QString& styleId) {
    if (!m_controller->canEdit()) {
        return;
    }
    QString name;
    QString prompt;
    if (!styleId.isEmpty()) {
        const auto& styles = m_controller->styles();
        const auto found =
            std::find_if(styles.begin(), styles.end(),
                         [&styleId](const auto& style) { return style.id() == styleId; });
        if (found == styles.end()) {
            return;
        }
        name = found->name();
        prompt = found->prompt();
    }
    auto* dialog = new AiStyleEditorDialog(styleId.isEmpty() ? QStringLiteral("Create Custom Style")
                                                             : QStringLiteral("Edit AI Style"),
                                           name, prompt, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // styleId is captured by value because this runs long after the method has returned. The
    // dialog's fields can still be read here, since deletion on close is deferred to the event
    // loop. An empty id decides again between adding and editing.
    connect(dialog, &QDialog::accepted, this, [this, dialog, styleId] {
        if (styleId.isEmpty()) {
            m_controller->addCustomStyle(dialog->name(), dialog->prompt());
        } else {
            m_controller->editStyle(styleId, dialog->name(), dialog->prompt());
        }
    });
    dialog->open();
}

// Only asks; the style is deleted when the dialog is accepted. Nothing opens if the id is unknown
// or editing is not allowed at the moment.
void AiImageSetupPage::askToDelete(const QString& styleId) {
    const auto& styles = m_controller->styles();
    const auto found = std::find_if(styles.begin(), styles.end(), [&styleId](const auto& style) {
        return style.id() == styleId;
    });
    if (found == styles.end() || !m_controller->canEdit()) {
        return;
    }
    auto* dialog = new AiStyleDeleteDialog(found->name(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The id is copied, not referenced, because the string passed in may be gone by the time the
    // operator answers.
    connect(dialog, &QDialog::accepted, this,
            [this, styleId] { m_controller->deleteStyle(styleId); });
    dialog->open();
}

QString AiImageSetupPage::countText() const {
    return m_count->text();
}

bool AiImageSetupPage::showsEmptyPanel() const {
    // isVisibleTo() takes the hidden state of the surrounding row into account but not whether the
    // page itself is on screen, so the answer is also right before the page is shown.
    return m_emptyPanel->isVisibleTo(this);
}

// The page keeps no pointers to its dialogs, since they delete themselves on closing; this and the
// next two methods look them up on demand.
AiTemplateChooserDialog* AiImageSetupPage::templateChooser() const {
    return visibleDialog<AiTemplateChooserDialog>(this);
}

AiStyleEditorDialog* AiImageSetupPage::styleEditor() const {
    return visibleDialog<AiStyleEditorDialog>(this);
}

AiStyleDeleteDialog* AiImageSetupPage::deleteDialog() const {
    return visibleDialog<AiStyleDeleteDialog>(this);
}

bool AiImageSetupPage::isSaving() const {
    return m_controller->isSaving();
}

} // namespace glimmora
