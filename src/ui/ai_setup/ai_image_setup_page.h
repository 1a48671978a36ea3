#pragma once

#include "ui/ai_setup/ai_image_setup_controller.h"
#include "ui/kit/saving_screen.h"

#include <QHash>
#include <QList>
#include <QWidget>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace glimmora {

class AiStyleCard;
class AiStyleDeleteDialog;
class AiStyleEditorDialog;
class AiTemplateChooserDialog;
class BackButton;
class DashboardButton;
class PillBadge;
class ScreenNotices;
class ToggleSwitch;

// The operator's screen for an event's AI styles: the AI switch, the template chooser, custom
// styles, the style cards and SAVE. A thin page over its controller.
//
// From the dashboard (Mode::Editing) it has a back control; finished() hands back the saved
// event, or nothing when the operator went back (or pressed Escape). While an event is being
// created (Mode::Creating) it is the only screen: no back, and a save calls the services'
// continueToDashboard with the saved event.
class AiImageSetupPage : public QWidget, public SavingScreen {
    Q_OBJECT

public:
    using Mode = AiImageSetupController::Mode;

    static constexpr int maxContentWidth = 1320;
    static constexpr int wideFrom = 720;
    static constexpr int threeColumnsFrom = 1120;

    AiImageSetupPage(EventModel event, AiSetupServices services, Mode mode,
                     QWidget* parent = nullptr);
    ~AiImageSetupPage() override;

    AiImageSetupController& controller() { return *m_controller; }
    bool isSaving() const override;

    // Parts, for tests.
    BackButton* backButton() const { return m_back; }
    DashboardButton* saveButton() const { return m_save; }
    ToggleSwitch* aiSwitch() const { return m_aiSwitch; }
    // The warning that no AI Gateway is set up, with its way to the settings.
    QWidget* aiGatewayWarning() const { return m_aiGatewayWarning; }
    DashboardButton* aiGatewayButton() const { return m_aiGateway; }
    DashboardButton* chooseTemplateButton() const { return m_chooseTemplate; }
    // Why the last save did not go through, until the next one, with the ways on.
    QWidget* saveProblemPanel() const { return m_problem; }
    QString saveProblemText() const;
    DashboardButton* saveUnregisteredButton() const { return m_saveUnregistered; }
    DashboardButton* continueWithoutAiButton() const { return m_continueWithoutAi; }
    DashboardButton* createStyleButton() const { return m_createStyle; }
    QList<AiStyleCard*> styleCards() const { return m_shownCards; }
    QString countText() const;
    bool showsEmptyPanel() const;
    int columns() const { return m_columns; }
    int sideMargin() const;
    ScreenNotices* notices() const { return m_notices; }
    // The dialog on screen, if any.
    AiTemplateChooserDialog* templateChooser() const;
    AiStyleEditorDialog* styleEditor() const;
    AiStyleDeleteDialog* deleteDialog() const;

    void openTemplateChooser();
    // An empty id creates a custom style.
    void openStyleEditor(const QString& styleId = QString());
    void askToDelete(const QString& styleId);

signals:
    // Editing from the dashboard is over: the saved event, or nothing.
    void finished(std::optional<glimmora::EventModel> saved);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeHeader(QWidget* parent);
    QWidget* makeAiCard(QWidget* parent);
    QWidget* makeActions(QWidget* parent);
    QWidget* makeStylesHeading(QWidget* parent);
    QWidget* makeEmptyPanel(QWidget* parent);
    QWidget* makeProblemPanel(QWidget* parent);
    void refresh();
    void refreshCards();
    void arrangeCards();
    void goBack();

    AiImageSetupController* m_controller;
    BackButton* m_back = nullptr;
    DashboardButton* m_save = nullptr;
    QScrollArea* m_scroll = nullptr;
    QHBoxLayout* m_centring = nullptr;
    ToggleSwitch* m_aiSwitch = nullptr;
    QWidget* m_aiGatewayWarning = nullptr;
    DashboardButton* m_aiGateway = nullptr;
    DashboardButton* m_chooseTemplate = nullptr;
    DashboardButton* m_createStyle = nullptr;
    PillBadge* m_count = nullptr;
    QWidget* m_cardArea = nullptr;
    QGridLayout* m_cardGrid = nullptr;
    QWidget* m_emptyPanel = nullptr;
    QHash<QString, AiStyleCard*> m_cards;
    QList<AiStyleCard*> m_shownCards;
    int m_columns = 0;
    ScreenNotices* m_notices = nullptr;
    QWidget* m_problem = nullptr;
    QLabel* m_problemText = nullptr;
    DashboardButton* m_saveUnregistered = nullptr;
    DashboardButton* m_continueWithoutAi = nullptr;
    DashboardButton* m_problemGateway = nullptr;
};

} // namespace glimmora
