#pragma once

#include "ui/dashboard/event_dashboard_controller.h"
#include "ui/kit/saving_screen.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QProgressBar;
class QScrollArea;

namespace glimmora {

class DashboardButton;
class DashboardCard;
class DashboardConfirmDialog;
class DashboardLiveWallPreview;
class DashboardStatTile;
class ToggleSwitch;
class DesignInfoTile;
class ElidedLabel;
class EventStatusBadge;
class JoinCodeSquare;
class PillBadge;
class ResponsiveRow;
class ScreenNotices;

// The screen the operator runs one event from: the header, the statistics, the live wall
// preview, the connection with its QR code, the export, the design and AI summaries and the
// event's controls. A thin page over its controller.
class EventDashboardPage : public QWidget, public SavingScreen {
    Q_OBJECT

public:
    static constexpr int maxContentWidth = 1380;

    EventDashboardPage(EventModel event, DashboardServices services, QWidget* parent = nullptr);
    ~EventDashboardPage() override;

    EventDashboardController& controller() { return *m_controller; }
    bool isSaving() const override;

    // Parts, for tests.
    JoinCodeSquare* joinCode() const { return m_joinCode; }
    QString connectionText() const;
    QString pairingText() const;
    DashboardButton* startButton() const { return m_start; }
    DashboardButton* refreshButton() const { return m_refresh; }
    DashboardButton* stopButton() const { return m_stop; }
    DashboardButton* exportButton() const { return m_export; }
    DashboardButton* holdButton() const { return m_hold; }
    DashboardButton* resumeButton() const { return m_resume; }
    DashboardButton* closeButton() const { return m_close; }
    DashboardButton* designEditButton() const { return m_designEdit; }
    // The way to the event's photos, in the top bar.
    DashboardButton* photosButton() const { return m_photosButton; }
    DashboardButton* aiEditButton() const { return m_aiEdit; }
    // The warning that no AI Gateway is set up, with its way to the settings.
    QWidget* aiGatewayWarning() const { return m_aiGatewayWarning; }
    // Why guests' photos cannot be saved, while they cannot.
    QLabel* storageProblem() const { return m_storageProblem; }
    DashboardButton* aiGatewayButton() const { return m_aiGateway; }
    DashboardLiveWallPreview* preview() const { return m_preview; }
    DashboardCard* connectionCard() const { return m_connectionCard; }
    // The design summary's tiles: Shape, Background, Frame, Logo.
    const QList<DesignInfoTile*>& designTiles() const { return m_designTiles; }
    ToggleSwitch* wallJoinCodeSwitch() const { return m_wallJoinCode; }
    ScreenNotices* notices() const { return m_notices; }
    QString aiSummaryText() const;
    QStringList aiChipTexts() const;
    int photoCount() const;
    // Beside the photo count: how many wait for approval and how many are hidden.
    QString photoCountNote() const;
    int deviceCount() const;
    // The hold or close question on screen, if any.
    DashboardConfirmDialog* openDialog() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeStats();
    DashboardCard* makeLiveWallCard();
    DashboardCard* makeConnectionCard();
    DashboardCard* makeExportCard();
    DashboardCard* makeDesignCard();
    DashboardCard* makeAiCard();
    DashboardCard* makeControlsCard();
    void refresh();
    void refreshDesign();
    void refreshAi();
    void refreshControls();
    // The AI and controls cards side by side share one height; the AI card's warning adds to it.
    void sizeLowerRow();
    // The preview leaves room for the connection card below it on the first screen.
    void fitPreview();
    void askToHold();
    void askToClose();
    // Runs one of the controller's sequences with its button busy.
    void run(DashboardButton* button, QCoro::Task<> task);

    EventDashboardController* m_controller;
    QScrollArea* m_scroll = nullptr;
    ScreenNotices* m_notices = nullptr;

    ElidedLabel* m_name = nullptr;
    QLabel* m_client = nullptr;
    QLabel* m_date = nullptr;
    EventStatusBadge* m_badge = nullptr;
    DashboardStatTile* m_photos = nullptr;
    DashboardStatTile* m_devices = nullptr;
    DashboardLiveWallPreview* m_preview = nullptr;
    ToggleSwitch* m_wallJoinCode = nullptr;

    QWidget* m_statusDot = nullptr;
    QLabel* m_status = nullptr;
    DashboardCard* m_connectionCard = nullptr;
    bool m_fitPending = false;
    JoinCodeSquare* m_joinCode = nullptr;
    QLabel* m_connectionHint = nullptr;
    QWidget* m_pairing = nullptr;
    QLabel* m_pairingText = nullptr;
    DashboardButton* m_start = nullptr;
    DashboardButton* m_refresh = nullptr;
    DashboardButton* m_stop = nullptr;

    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    DashboardButton* m_export = nullptr;

    DashboardButton* m_designEdit = nullptr;
    DashboardButton* m_photosButton = nullptr;
    QList<DesignInfoTile*> m_designTiles;
    QList<QLabel*> m_designValues;

    PillBadge* m_aiBadge = nullptr;
    QLabel* m_aiSummary = nullptr;
    QGridLayout* m_aiChips = nullptr;
    QStringList m_shownChips;
    DashboardButton* m_aiEdit = nullptr;
    QWidget* m_aiGatewayWarning = nullptr;
    QLabel* m_storageProblem = nullptr;
    DashboardButton* m_aiGateway = nullptr;

    QList<DashboardCard*> m_lowerCards;
    bool m_lowerSideBySide = false;
    DashboardCard* m_controls = nullptr;
    QLabel* m_closedNote = nullptr;
    QWidget* m_controlButtons = nullptr;
    DashboardButton* m_hold = nullptr;
    DashboardButton* m_resume = nullptr;
    DashboardButton* m_close = nullptr;
};

} // namespace glimmora
