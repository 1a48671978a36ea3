/*
 * Turns the operator's actions on one event into work on its files, on the server's thread and on
 * the live walls, and keeps the state the dashboard shows. The work is awaited in coroutines; its
 * results land in m_event, m_server, m_joinUrl and m_stats, and changed or statsChanged tells the
 * screen. After serving starts or is refreshed, readServerState comes first and loadServerJoinUrl
 * second, because the link depends on the listening flag just read. The controller may be
 * destroyed during a co_await, so a QPointer named self tells the resumed code whether it is still
 * there.
 */
#include "ui/dashboard/event_dashboard_controller.h"

#include "base/app_error.h"
#include "base/background.h"
#include "event/event_storage.h"
#include "event/photo_moderation.h"
#include "export/event_export_service.h"
#include "livewall/live_wall_windows.h"
#include "net/lan_address.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"

#include <QDebug>
#include <QPointer>

#include <exception>

namespace glimmora {

namespace {

// On the server's thread: serve the resumed event, listening again if need be, in a new session
// so that the paused link stays refused.
QCoro::Task<> resumeServing(LocalEventServer& server, EventConfiguration configuration) {
    // The configuration goes in before listening starts, so the server does not begin with an
    // earlier event's. If start() throws, the session is not resumed.
    server.configureEvent(configuration);
    if (!server.isListening()) {
        co_await server.start();
    }
    server.resumeEventSession();
}

// One call on the server's thread; its error's text instead of the error.
template <typename Work>
QCoro::Task<std::optional<QString>> failureOf(ServerThread* server, Work work) {
    // An empty result means success. Callers can so carry on after a failure, show a notice and
    // still read the server's state, without a try block of their own.
    try {
        // Made apart from the co_await: GCC 12 destroys temporaries made inside it twice.
        auto call = server->call(std::move(work));
        co_await std::move(call);
    } catch (const std::exception& e) {
        co_return errorText(e);
    }
    co_return std::nullopt;
}

bool isRunning(const EventModel& event) {
    return event.status() == EventStatus::Running;
}

} // namespace

EventDashboardController::EventDashboardController(EventModel event, DashboardServices services,
                                                   QObject* parent)
    : QObject(parent), m_event(std::move(event)), m_services(std::move(services)) {
    Q_ASSERT(m_services.server);
    // Filling in a default here lets loadServerJoinUrl call localAddress without testing it.
    if (!m_services.localAddress) {
        m_services.localAddress = []() -> QCoro::Task<QString> {
            auto read = [] { return LanAddress::getLocalIpv4Address(); };
            co_return co_await runInBackground(std::move(read));
        };
    }
    connect(&m_stats, &DashboardStats::tick, this, [this] {
        // A tick that comes while the previous count is still running is dropped, so a slow disk
        // does not pile up counts.
        if (!m_statsLoading) {
            QCoro::connect(refreshStats(), this, [] {});
        }
    });
    // Shown at once, not at the next statistics tick: photos are being lost meanwhile.
    connect(m_services.server->server(), &LocalEventServer::storageProblemChanged, this,
            [this] { QCoro::connect(readServerState(), this, [] {}); });
}

EventDashboardController::~EventDashboardController() = default;

bool EventDashboardController::canOpenPhotos() const {
    return static_cast<bool>(m_services.openPhotos);
}

void EventDashboardController::openPhotos() {
    if (m_services.openPhotos) {
        m_services.openPhotos(m_event);
    }
}

// The order matters: the join code setting is read before a link can be published to the walls,
// and the server knows the event before it starts. A failed configuration is only logged, so the
// start is still tried.
QCoro::Task<> EventDashboardController::open() {
    const QPointer<EventDashboardController> self(this);
    auto readModeration = [folder = m_event.eventFolderPath()] {
        return PhotoModeration::read(folder).state.showJoinCodeOnWall;
    };
    const bool showJoinCode = co_await runOnDisk(std::move(readModeration));
    if (!self) {
        co_return;
    }
    m_showJoinCodeOnWall = showJoinCode;
    co_await configureServer(m_event);
    if (!self) {
        co_return;
    }
    if (isRunning(m_event)) {
        co_await startServer();
    } else {
        // An event that is not running gets no link from loadServerJoinUrl, which therefore also
        // withdraws any code a wall still shows.
        co_await readServerState();
        if (self) {
            co_await loadServerJoinUrl();
        }
    }
}

// The event's own status comes before the server's state: a paused event is OnHold even while the
// server listens. For a running one the first missing step decides, so listening with an active
// session but no link is Preparing. It stays so when the address lookup failed, until a later
// lookup succeeds.
EventDashboardController::Connection EventDashboardController::connection() const {
    switch (m_event.status()) {
    case EventStatus::Closed:
        return Connection::Closed;
    case EventStatus::Paused:
        return Connection::OnHold;
    case EventStatus::Running:
        break;
    }
    if (!m_server.listening) {
        return Connection::NotStarted;
    }
    if (!m_server.sessionActive) {
        return Connection::Stopped;
    }
    return m_joinUrl ? Connection::Ready : Connection::Preparing;
}

// Ready leaves the switch for the last return, which also gives any value outside the enumeration
// a text.
QString EventDashboardController::connectionText(Connection connection) {
    switch (connection) {
    case Connection::Closed:
        return QStringLiteral("EVENT CLOSED");
    case Connection::OnHold:
        return QStringLiteral("EVENT ON HOLD");
    case Connection::NotStarted:
        return QStringLiteral("SERVER NOT STARTED");
    case Connection::Stopped:
        return QStringLiteral("SERVER STOPPED");
    case Connection::Preparing:
        return QStringLiteral("PREPARING CONNECTION");
    case Connection::Ready:
        break;
    }
    return QStringLiteral("READY FOR CONNECTION");
}

QString EventDashboardController::connectionHint(Connection connection) {
    switch (connection) {
    case Connection::Closed:
        return QStringLiteral("This event is closed: phones can no longer join it.");
    case Connection::OnHold:
        return QStringLiteral("This event is on hold: resume it to let phones join again.");
    case Connection::NotStarted:
        return QStringLiteral("Start the server to show the code phones join with.");
    case Connection::Stopped:
        return QStringLiteral("Phones cannot join while the server is stopped. START SERVER "
                              "shows a new code.");
    case Connection::Preparing:
        return QStringLiteral("Looking for this PC's network address…");
    case Connection::Ready:
        break;
    }
    return QStringLiteral("Scan this QR code with the Quorvel mobile app, or with a phone's "
                          "camera to join in its browser.");
}

// Start and stop can both be on offer: with an active session and no listening socket,
// canStopServer is true as well.
bool EventDashboardController::canStartServer() const {
    // A port another program held must be tried again once it is free, even though the
    // session itself is active.
    return isRunning(m_event) && (!m_server.sessionActive || !m_server.listening);
}

bool EventDashboardController::canRefreshServer() const {
    return isRunning(m_event);
}

bool EventDashboardController::canStopServer() const {
    return isRunning(m_event) && m_server.sessionActive;
}

bool EventDashboardController::canEdit() const {
    return m_event.status() != EventStatus::Closed;
}

// Counts the enabled styles among all of the event's, for example "2 of 5 styles enabled for this
// event."
QString EventDashboardController::aiSummary() const {
    const QList<EventAiStyle>& styles = m_event.ai().styles();
    if (styles.isEmpty()) {
        return QStringLiteral("Choose ready-made AI themes or create a custom style.");
    }
    const auto enabled = std::count_if(styles.begin(), styles.end(),
                                       [](const EventAiStyle& style) { return style.enabled(); });
    return QStringLiteral("%1 of %2 styles enabled for this event.")
        .arg(enabled)
        .arg(styles.size());
}

// Takes the first maxAiChips styles in the event's own order, disabled ones included, each with
// its flag so that the two kinds can be told apart.
QList<EventDashboardController::AiChip> EventDashboardController::aiChips() const {
    QList<AiChip> chips;
    for (const EventAiStyle& style : m_event.ai().styles()) {
        if (chips.size() == maxAiChips) {
            break;
        }
        chips.append({style.name(), style.enabled()});
    }
    return chips;
}

// Relies on the last readServerState for aiGatewayMissing. An event on hold still warns, since it
// can be resumed; a closed one does not.
bool EventDashboardController::showsAiGatewayWarning() const {
    return m_event.ai().enabled() && m_event.status() != EventStatus::Closed &&
           m_server.aiGatewayMissing;
}

QString EventDashboardController::aiBadgeText() const {
    return m_event.ai().enabled() ? QStringLiteral("ENABLED") : QStringLiteral("DISABLED");
}

QString EventDashboardController::aiEditText() const {
    return m_event.ai().styles().isEmpty() ? QStringLiteral("SETUP") : QStringLiteral("EDIT");
}

QString EventDashboardController::exportProgressText() const {
    if (!m_exporting) {
        return QString();
    }
    // The total is 0 from the start of an export until the first progress report that carries one;
    // afterwards 3 and 20 give "Rendering 3 of 20…".
    if (m_exportTotal == 0) {
        return QStringLiteral("Preparing export…");
    }
    return QStringLiteral("Rendering %1 of %2…").arg(m_exportDone).arg(m_exportTotal);
}

QString EventDashboardController::exportButtonText() const {
    return m_exporting ? QStringLiteral("EXPORTING…") : QStringLiteral("EXPORT DATA");
}

QString EventDashboardController::exportModerationText() {
    return QStringLiteral("Hidden photos are left out of Display Photos; originals and the guest "
                          "list keep every photo.");
}

// Leaves out zero counts: 3 and 1 give "3 waiting · 1 hidden", 0 and 1 give "1 hidden", and two
// zeros give an empty text.
QString EventDashboardController::moderationCountsText() const {
    QStringList parts;
    if (m_stats.waitingCount() > 0) {
        parts.append(QStringLiteral("%1 waiting").arg(m_stats.waitingCount()));
    }
    if (m_stats.hiddenCount() > 0) {
        parts.append(QStringLiteral("%1 hidden").arg(m_stats.hiddenCount()));
    }
    return parts.join(QStringLiteral(" · "));
}

QString EventDashboardController::aiGatewayWarningText() {
    return QStringLiteral("No AI Gateway set up: AI styles will fail.");
}

QString EventDashboardController::dateText(const EventModel& event) {
    return dayMonthYearText(event.eventDate().wallClock().date());
}

void EventDashboardController::showNotice(const QString& message, NoticeKind kind, int durationMs) {
    emit notice(message, kind, durationMs);
}

// Takes the event by value, so the coroutine has its own copy even if m_event is replaced
// meanwhile. A failure is logged and not passed on; callers cannot tell it from success.
QCoro::Task<> EventDashboardController::configureServer(EventModel event) {
    const EventConfiguration configuration = EventConfiguration::of(event);
    try {
        auto call = m_services.server->call(
            [configuration](LocalEventServer& server) { server.configureEvent(configuration); });
        co_await std::move(call);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Could not configure the event server:" << errorText(e);
    }
}

// Takes one snapshot of the server on its own thread and brings it back as a plain value, so the
// UI thread does not read the server's members while they change. Errors go on to the caller.
QCoro::Task<> EventDashboardController::readServerState() {
    const QPointer<EventDashboardController> self(this);
    auto read = [](LocalEventServer& server) {
        return DashboardServerState{server.isListening(),        server.sessionActive(),
                                    server.pairingCode(),        server.connectedDeviceCount(),
                                    !server.aiGatewayCanServe(), server.storageProblem()};
    };
    auto call = m_services.server->call(std::move(read));
    const DashboardServerState state = co_await std::move(call);
    // The statistics refresh comes through here at each count; comparing first spares the screen a
    // repaint when nothing differs.
    if (self && state != m_server) {
        m_server = state;
        emit changed();
    }
}

// Needs a fresh m_server, as only a listening server of a running event gets a link. The address
// is looked up anew each time, so a PC that changed networks gets a new link on refresh.
QCoro::Task<> EventDashboardController::loadServerJoinUrl() {
    const QPointer<EventDashboardController> self(this);
    std::optional<QString> joinUrl;
    if (isRunning(m_event) && m_server.listening) {
        try {
            auto address = m_services.localAddress();
            const QString host = co_await std::move(address);
            if (!self) {
                co_return;
            }
            auto call = m_services.server->call(
                [host](LocalEventServer& server) { return server.joinUrlFor(host); });
            joinUrl = co_await std::move(call);
        } catch (const std::exception& e) {
            qDebug().noquote() << "Failed to get local IP address:" << errorText(e);
        }
    }
    // Stored even when empty: after a failed lookup the old link must not stay on the screen or
    // the walls. The wall's code is derived from m_joinUrl, so it is published after the
    // assignment.
    if (self) {
        m_joinUrl = joinUrl;
        publishWallJoinCode();
        emit changed();
    }
}

// A failure here only delays the guest list; it must not keep the server from being reported as
// started.
QCoro::Task<> EventDashboardController::syncGuestData() {
    try {
        co_await EventStorage::syncGuestDataFromMetadata(m_event.eventFolderPath(),
                                                         m_event.collectPhoneNumber());
    } catch (const std::exception& e) {
        qDebug().noquote() << "Guest CSV synchronization deferred:" << errorText(e);
    }
}

QCoro::Task<> EventDashboardController::startServer() {
    const QPointer<EventDashboardController> self(this);
    const std::optional<QString> failure = co_await failureOf(
        m_services.server, [](LocalEventServer& server) { return server.start(); });
    if (self) {
        co_await afterServing(failure, QStringLiteral("Server error: "));
    }
}

// The common end of starting and refreshing. A failure shows its notice and skips the guest list
// and the link, but the server's state is read either way, so that the buttons match what the
// server really does.
QCoro::Task<> EventDashboardController::afterServing(std::optional<QString> failure,
                                                     QString failurePrefix) {
    const QPointer<EventDashboardController> self(this);
    if (failure) {
        showNotice(failurePrefix + *failure);
    } else {
        co_await syncGuestData();
    }
    if (!self) {
        co_return;
    }
    co_await readServerState();
    if (self && !failure) {
        co_await loadServerJoinUrl();
    }
}

// The link is dropped as soon as the session has ended, before the state is read, so neither
// screen nor wall offers a dead code during that wait. If stopping failed, the link stays, because
// the session may still be active.
QCoro::Task<> EventDashboardController::stopServer() {
    const QPointer<EventDashboardController> self(this);
    const std::optional<QString> failure = co_await failureOf(
        m_services.server, [](LocalEventServer& server) { server.stopEventSession(); });
    if (!self) {
        co_return;
    }
    if (failure) {
        showNotice(QStringLiteral("Could not stop server: ") + *failure);
    } else {
        m_joinUrl.reset();
        publishWallJoinCode();
        emit changed();
    }
    co_await readServerState();
}

QCoro::Task<> EventDashboardController::refreshServer() {
    const QPointer<EventDashboardController> self(this);
    const std::optional<QString> failure = co_await failureOf(
        m_services.server, [](LocalEventServer& server) { return server.refresh(); });
    if (self) {
        co_await afterServing(failure, QStringLiteral("Could not refresh server: "));
    }
}

QCoro::Task<> EventDashboardController::openLiveWall() {
    if (m_services.liveWalls) {
        co_await m_services.liveWalls->openLiveWallWindow(m_event);
    }
}

QCoro::Task<> EventDashboardController::closeLiveWall() {
    if (m_services.liveWalls) {
        // Held or closed: no wall opened later shows the old code.
        QCoro::connect(m_services.liveWalls->setJoinCode(m_event.eventId(), std::nullopt),
                       m_services.liveWalls, [] {});
        co_await m_services.liveWalls->closeLiveWallWindow(m_event.eventId());
    }
}

// The setting and the status can each withhold the code, even while m_joinUrl still holds a link.
std::optional<QString> EventDashboardController::wallJoinCode() const {
    if (!m_showJoinCodeOnWall || !isRunning(m_event)) {
        return std::nullopt;
    }
    return m_joinUrl;
}

// Must be called after a change to m_joinUrl or m_showJoinCodeOnWall; the walls do not watch
// either. An empty code takes the shown one away.
void EventDashboardController::publishWallJoinCode() {
    if (m_services.liveWalls) {
        QCoro::connect(m_services.liveWalls->setJoinCode(m_event.eventId(), wallJoinCode()),
                       m_services.liveWalls, [] {});
    }
}

// Changes the walls first and the file second. When the file cannot be written, the new choice
// stays in force on this screen and a notice says that it was not saved.
QCoro::Task<> EventDashboardController::setShowJoinCodeOnWall(bool shown) {
    if (shown == m_showJoinCodeOnWall) {
        co_return;
    }
    const QPointer<EventDashboardController> self(this);
    // Shown at once; the file keeps it for the next time.
    m_showJoinCodeOnWall = shown;
    publishWallJoinCode();
    emit changed();
    try {
        // The whole state read and written back: the operator's other decisions stay.
        auto write = [folder = m_event.eventFolderPath(), shown] {
            PhotoModeration::Loaded loaded = PhotoModeration::read(folder);
            // Written over, a file that could not be read would lose every decision in it.
            if (!loaded.readable()) {
                throw AppError::plain(*loaded.notice);
            }
            PhotoModerationState state = std::move(loaded.state);
            state.showJoinCodeOnWall = shown;
            PhotoModeration::write(folder, state);
        };
        co_await runOnDisk(std::move(write));
    } catch (const std::exception& e) {
        if (self) {
            showNotice(QStringLiteral("Could not save the join code setting: ") + plainErrorText(e),
                       NoticeKind::Error);
        }
    }
}

QCoro::Task<> EventDashboardController::exportEvent() {
    // An open folder picker counts as a running export: two quick presses start one.
    if (m_exporting || m_choosingExportFolder || !m_services.exports ||
        !m_services.chooseExportFolder) {
        co_return;
    }
    const QPointer<EventDashboardController> self(this);
    m_choosingExportFolder = true;
    std::optional<QString> destination;
    try {
        // A picker that throws leaves the destination empty and so ends like a cancelled one, with
        // no notice.
        destination = co_await m_services.chooseExportFolder();
    } catch (const std::exception& e) {
        qDebug().noquote() << "Could not ask for an export destination:" << errorText(e);
    }
    if (!self) {
        co_return;
    }
    // Reset before the checks below return; otherwise a cancelled picker would block every later
    // export.
    m_choosingExportFolder = false;
    if (!destination || destination->isEmpty()) {
        co_return;
    }
    m_exporting = true;
    // Clears the numbers of an earlier export, so the text starts again at "Preparing export…".
    m_exportDone = 0;
    m_exportTotal = 0;
    emit changed();
    // The service outlives the screen; progress reaches the screen only while it is there.
    const std::shared_ptr<EventExportService> exports = m_services.exports;
    const QPointer<EventDashboardController> screen(this);
    auto progress = [screen](int done, int total) {
        if (screen) {
            screen->m_exportDone = done;
            screen->m_exportTotal = total;
            emit screen->changed();
        }
    };
    // Holds either an error or the notice about undrawn photos; in the second case the export
    // itself went through.
    std::optional<QString> failure;
    try {
        auto running = exports->exportEvent(*destination, m_event, std::move(progress));
        const EventExportResult result = co_await std::move(running);
        // Everything else is exported; the operator still learns which photos have no display
        // photo.
        if (!result.complete()) {
            failure = result.undrawnNotice(undrawnNamesShown);
        }
    } catch (const std::exception& e) {
        failure = QStringLiteral("Export failed: ") + errorText(e);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        showNotice(*failure, NoticeKind::Error, exportFailureNoticeMs);
    }
    m_exporting = false;
    emit changed();
}

QCoro::Task<> EventDashboardController::editDesign() {
    if (!canEdit() || !m_services.editDesign) {
        co_return;
    }
    const QPointer<EventDashboardController> self(this);
    const std::optional<EventModel> updated = co_await m_services.editDesign(m_event);
    if (!self || !updated) {
        co_return;
    }
    // The new design is taken over before the others are told, so the screen, the wall and the
    // server end up with the same event. An operator who backed out returned earlier and changed
    // nothing.
    m_event = *updated;
    emit changed();
    if (m_services.liveWalls) {
        // An open wall draws in the new design from now on.
        const bool told = co_await m_services.liveWalls->notifyDesignChanged(m_event.eventId());
        if (!self) {
            co_return;
        }
        if (told) {
            showNotice(QStringLiteral("The Live Wall now shows the new design."));
        }
    }
    co_await configureServer(m_event);
}

QCoro::Task<> EventDashboardController::editAi() {
    if (!canEdit() || !m_services.editAi) {
        co_return;
    }
    const QPointer<EventDashboardController> self(this);
    const std::optional<EventModel> updated = co_await m_services.editAi(m_event);
    if (!self || !updated) {
        co_return;
    }
    m_event = *updated;
    emit changed();
    // Hands the changed AI settings to the server, which works from its own configuration and not
    // from m_event.
    co_await configureServer(m_event);
}

bool EventDashboardController::canOpenAiGatewaySettings() const {
    return static_cast<bool>(m_services.openAiGatewaySettings);
}

QCoro::Task<> EventDashboardController::openAiGatewaySettings() {
    if (!m_services.openAiGatewaySettings) {
        co_return;
    }
    const QPointer<EventDashboardController> self(this);
    co_await m_services.openAiGatewaySettings();
    if (self) {
        // The gateway may have been set up meanwhile; reading the state again updates
        // aiGatewayMissing and with it the warning.
        co_await readServerState();
    }
}

// Counts a status change for as long as this object lives. As a local of the coroutine it also
// ends the count on an early co_return. A counter, unlike a flag, stays right when two changes
// overlap.
EventDashboardController::StatusWrite::StatusWrite(EventDashboardController* controller)
    : m_controller(controller) {
    ++m_controller->m_statusWrites;
}

EventDashboardController::StatusWrite::~StatusWrite() {
    if (m_controller) {
        --m_controller->m_statusWrites;
    }
}

// Saves the pause first, then holds the event on the server, then closes the wall. An error at any
// step skips the rest and the way home, but a pause already saved stays saved.
QCoro::Task<> EventDashboardController::hold() {
    const QPointer<EventDashboardController> self(this);
    const StatusWrite writing(this);
    // A copy of its own: showHome replaces the screens, which may destroy this controller and its
    // m_services while the function is still running.
    const std::function<void()> showHome = m_services.showHome;
    try {
        co_await EventStorage::pauseEvent(m_event);
        co_await m_services.server->call([](LocalEventServer& server) { server.holdEvent(); });
        co_await closeLiveWall();
    } catch (const std::exception& e) {
        if (self) {
            showNotice(QStringLiteral("Could not hold event: ") + errorText(e));
        }
        co_return;
    }
    if (self && showHome) {
        showHome();
    }
}

// Returns whether the event was closed. A second call during the first returns false at once and
// starts nothing.
QCoro::Task<bool> EventDashboardController::closeEvent() {
    if (m_closing) {
        co_return false;
    }
    const QPointer<EventDashboardController> self(this);
    const StatusWrite writing(this);
    const std::function<void()> showHome = m_services.showHome;
    m_closing = true;
    emit changed();
    std::optional<QString> failure;
    try {
        co_await EventStorage::closeEvent(m_event);
        co_await m_services.server->call([](LocalEventServer& server) { server.endEvent(); });
        co_await closeLiveWall();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self) {
        // Without a screen there is no notice to show and no home to go to, but the caller still
        // gets the outcome.
        co_return !failure;
    }
    // Reset on failure too, so that closing can be tried again.
    m_closing = false;
    emit changed();
    if (failure) {
        showNotice(QStringLiteral("Failed to close event: ") + *failure);
        co_return false;
    }
    if (showHome) {
        showHome();
    }
    co_return true;
}

// Failure can strike before or after the event is saved as running. In the second case m_event
// already says Running, so the state read at the end shows the server as not started or stopped,
// and START SERVER remains as the way on.
QCoro::Task<> EventDashboardController::resume() {
    const QPointer<EventDashboardController> self(this);
    const StatusWrite writing(this);
    std::optional<QString> failure;
    try {
        const EventModel updated = co_await EventStorage::resumeEvent(m_event);
        // Saved as running: the screen says so at once, whatever the server does next.
        if (self) {
            m_event = updated;
            emit changed();
        }
        const EventConfiguration configuration = EventConfiguration::of(updated);
        auto call = m_services.server->call([configuration](LocalEventServer& server) {
            return resumeServing(server, configuration);
        });
        co_await std::move(call);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        showNotice(QStringLiteral("Could not resume event: ") + *failure);
    }
    co_await readServerState();
    if (self && !failure) {
        co_await loadServerJoinUrl();
    }
}

// One round of statistics: the photos are counted on disk, then the device count is taken from the
// server. The flag keeps rounds from overlapping, also when this is called other than by the tick.
QCoro::Task<> EventDashboardController::refreshStats() {
    if (m_statsLoading) {
        co_return;
    }
    const QPointer<EventDashboardController> self(this);
    m_statsLoading = true;
    try {
        auto count = [folder = m_event.eventFolderPath()] {
            return DashboardStats::countPhotosAndModeration(folder);
        };
        const DashboardStats::PhotoCounts counts = co_await runOnDisk(std::move(count));
        if (!self) {
            co_return;
        }
        // A damaged file is found again at each count; comparing with the last notice shows it
        // once. A good read clears the memory, so later damage is reported again.
        if (counts.moderationNotice && counts.moderationNotice != m_moderationNotice) {
            showNotice(*counts.moderationNotice, NoticeKind::Error);
        }
        m_moderationNotice = counts.moderationNotice;
        // Comes before setCounts, which takes the device number from m_server.
        co_await readServerState();
        if (!self) {
            co_return;
        }
        const bool countsChanged = m_stats.setCounts(counts.photos, m_server.connectedDevices);
        // setModerationCounts stands first in the condition because || would skip it whenever the
        // first two numbers had changed.
        if (m_stats.setModerationCounts(counts.waiting, counts.hidden) || countsChanged) {
            emit statsChanged();
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "Failed to load dashboard stats:" << errorText(e);
    }
    // Reached after an error as well; a flag left set would stop the statistics for good.
    if (self) {
        m_statsLoading = false;
    }
}

} // namespace glimmora
