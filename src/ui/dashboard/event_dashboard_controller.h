#pragma once

#include "event/event_model.h"
#include "ui/dashboard/dashboard_services.h"
#include "ui/dashboard/dashboard_stats.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace glimmora {

// What the dashboard reads of the server after each action and each statistics tick.
struct DashboardServerState {
    bool listening = false;
    bool sessionActive = false;
    QString pairingCode;
    int connectedDevices = 0;
    // No gateway client is attached: every AI pick of a guest would be refused.
    bool aiGatewayMissing = false;
    // Why guests' photos cannot be saved just now; empty while they can.
    QString storageProblem;

    bool operator==(const DashboardServerState&) const = default;
};

// The dashboard's state and sequences, without widgets: the event, its join link, the server's
// state, the statistics and the export, and every operator action as one awaited sequence that
// checks the screen is still there before it touches it.
class EventDashboardController : public QObject {
    Q_OBJECT

public:
    enum class Connection {
        Closed,
        OnHold,
        NotStarted,
        // Listening, but the operator stopped the session: no code until START SERVER.
        Stopped,
        Preparing,
        Ready,
    };
    enum class NoticeKind {
        Info,
        Error,
    };
    struct AiChip {
        QString name;
        bool enabled = false;
    };

    static constexpr int noticeMs = 4000;
    static constexpr int exportFailureNoticeMs = 8000;
    // Photos named in the notice of an export that could not draw some; the rest are counted.
    static constexpr int undrawnNamesShown = 5;
    static constexpr int maxAiChips = 6;

    EventDashboardController(EventModel event, DashboardServices services,
                             QObject* parent = nullptr);
    ~EventDashboardController() override;

    // Serves the event and starts the server for a running one. Once, when the screen opens.
    QCoro::Task<> open();

    const EventModel& event() const { return m_event; }
    const std::optional<QString>& joinUrl() const { return m_joinUrl; }
    const DashboardServerState& server() const { return m_server; }
    const DashboardStats& stats() const { return m_stats; }
    DashboardStats& stats() { return m_stats; }
    bool isExporting() const { return m_exporting; }
    int exportDone() const { return m_exportDone; }
    int exportTotal() const { return m_exportTotal; }
    // The line under the export's progress: nothing while no export runs.
    QString exportProgressText() const;
    QString exportButtonText() const;
    // The export card's line on what the operator's moderation changes in an export.
    static QString exportModerationText();
    // Beside the photo count: "3 waiting · 2 hidden", each part only when not zero.
    QString moderationCountsText() const;
    bool isClosing() const { return m_closing; }
    // Whether a hold, close or resume is writing the event.
    bool isSaving() const { return m_statusWrites > 0; }

    Connection connection() const;
    static QString connectionText(Connection connection);
    // The line beside the code square: what a phone can do now.
    static QString connectionHint(Connection connection);
    bool canStartServer() const;
    bool canRefreshServer() const;
    bool canStopServer() const;
    // Design and AI setup: not for a closed event.
    bool canEdit() const;
    // "{enabled} of {total} styles enabled for this event.", or the invitation without styles.
    QString aiSummary() const;
    QList<AiChip> aiChips() const;
    // The AI card's badge: whether AI is on for the event.
    QString aiBadgeText() const;
    // Its button: setting AI up the first time, editing the styles after.
    QString aiEditText() const;
    // Whether the AI card warns that guests are offered styles no gateway can make: AI is on for
    // an event that is not closed, and the server has no gateway.
    bool showsAiGatewayWarning() const;
    static QString aiGatewayWarningText();
    // "Photos cannot be saved: the disk is full", shown from the failed save until photos can be
    // saved again; empty meanwhile.
    const QString& storageProblem() const { return m_server.storageProblem; }
    // The day/month/year of the event, without leading zeros.
    static QString dateText(const EventModel& event);

    QCoro::Task<> startServer();
    QCoro::Task<> stopServer();
    QCoro::Task<> refreshServer();
    QCoro::Task<> openLiveWall();
    // Whether the wall shows the join code, as the event's moderation file keeps it.
    bool showsJoinCodeOnWall() const { return m_showJoinCodeOnWall; }
    QCoro::Task<> setShowJoinCodeOnWall(bool shown);
    // What the wall shows: the join link while the switch is on, the event runs and its session
    // is served; nothing otherwise.
    std::optional<QString> wallJoinCode() const;
    QCoro::Task<> exportEvent();
    QCoro::Task<> editDesign();
    QCoro::Task<> editAi();
    // Whether the AI Gateway settings can be opened from here.
    bool canOpenAiGatewaySettings() const;
    // The AI Gateway settings; the server's state is read again once they are closed.
    QCoro::Task<> openAiGatewaySettings();
    // Whether the event's photos can be opened from here.
    bool canOpenPhotos() const;
    void openPhotos();
    // Holds the event, then leaves for the home screen.
    QCoro::Task<> hold();
    // Closes the event, then leaves for the home screen. Whether the event was closed; the
    // close dialog stays open otherwise.
    QCoro::Task<bool> closeEvent();
    QCoro::Task<> resume();
    // The photo count, the server's state and the device count, read once.
    QCoro::Task<> refreshStats();

signals:
    // Something shown changed.
    void changed();
    // The statistics' numbers changed.
    void statsChanged();
    void notice(const QString& message, NoticeKind kind, int durationMs);

private:
    QCoro::Task<> readServerState();
    QCoro::Task<> loadServerJoinUrl();
    // After start or refresh: the notice of a failure, or the guest CSV brought up to date; then
    // the server's state and the join link read again.
    QCoro::Task<> afterServing(std::optional<QString> failure, QString failurePrefix);
    QCoro::Task<> configureServer(EventModel event);
    QCoro::Task<> syncGuestData();
    QCoro::Task<> closeLiveWall();
    // Tells the wall the code it shows now, without waiting for it.
    void publishWallJoinCode();
    void showNotice(const QString& message, NoticeKind kind = NoticeKind::Info,
                    int durationMs = noticeMs);

    EventModel m_event;
    DashboardServices m_services;
    std::optional<QString> m_joinUrl;
    bool m_showJoinCodeOnWall = false;
    DashboardServerState m_server;
    DashboardStats m_stats;
    bool m_statsLoading = false;
    // The last damaged-moderation notice shown, so that it is not repeated every tick.
    std::optional<QString> m_moderationNotice;
    bool m_exporting = false;
    bool m_choosingExportFolder = false;
    int m_exportDone = 0;
    int m_exportTotal = 0;
    bool m_closing = false;
    int m_statusWrites = 0;

    // Counts a status write in flight for as long as it lives.
    class StatusWrite {
    public:
        explicit StatusWrite(EventDashboardController* controller);
        ~StatusWrite();
        StatusWrite(const StatusWrite&) = delete;
        StatusWrite& operator=(const StatusWrite&) = delete;

    private:
        QPointer<EventDashboardController> m_controller;
    };
};

} // namespace glimmora
