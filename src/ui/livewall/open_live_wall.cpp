/*
 * Puts a wall widget into a window of its own and turns keys and window messages into signals.
 * withLiveWall() wires those signals to a LiveWall and picks the screen; the root itself knows the
 * wall only as a QWidget. Keys come in twice: through a filter on the whole application, which
 * looks for the relayout key, and through the window's own key handlers, which add F11 and Escape.
 * Focus requests, showing and un-minimising all meet in takeFocus(), which relies on the window
 * state that changeEvent() recorded.
 */
#include "ui/livewall/open_live_wall.h"

#include "platform/native_method_channel.h"
#include "ui/kit/live_wall.h"
#include "ui/kit/theme.h"
#include "ui/livewall/live_wall_frame_log.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace glimmora {

OpenLiveWall::OpenLiveWall(const LiveWallWindowArgument& argument, QWidget* wall, QWidget* parent)
    : QWidget(parent), m_argument(argument),
      m_messages(
          argument.eventId, [this] { takeFocus(); }, [this] { emit refreshingStopped(); }) {
    setObjectName(QStringLiteral("liveWallWindow"));
    setWindowTitle(QStringLiteral("GLIMMORA Live Wall"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Theme::color(Theme::liveWallBackground));
    setPalette(black);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    wall->setParent(this);
    // Keyboard focus stays on the root, so F11 and Escape reach keyPressEvent() whatever the wall
    // contains.
    wall->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(wall);

    // The hint floats above the wall outside the layout, so its position is computed by hand in
    // placeKeyHint().
    m_keyHint = new QLabel(this);
    m_keyHint->setObjectName(QStringLiteral("liveWallKeyHint"));
    m_keyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_keyHint->setStyleSheet(
        QStringLiteral(
            "QLabel { color: %1; background: %2; border-radius: 10px; padding: 10px 18px;"
            " font-size: 15px; font-weight: 600; }")
            .arg(Theme::color(Theme::textPrimary).name(QColor::HexArgb),
                 Theme::color(Theme::noticeInfo).name(QColor::HexArgb)));
    m_keyHint->hide();
    m_keyHintTimer = new QTimer(this);
    m_keyHintTimer->setSingleShot(true);
    m_keyHintTimer->setInterval(keyHintMs);
    connect(m_keyHintTimer, &QTimer::timeout, m_keyHint, &QWidget::hide);

    m_messages.setJoinCodeHandler(
        [this](const std::optional<QString>& link) { emit joinCodeChanged(link); });

    qApp->installEventFilter(this);
    NativeMethodChannel::named(LiveWallWindowMessages::channelName)
        .setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            // The channel handler answers one method and rejects others by throwing. Refreshing is
            // stopped before close(), so no new photo pass starts while the window goes down. The
            // destructor emits the same signal, so receivers must accept it twice.
            if (call.method != LiveWallWindowMessages::closeWindowMethod) {
                throw MethodNotImplemented(call.method);
            }
            emit refreshingStopped();
            close();
            co_return QVariant(true);
        });
    m_messages.setModerationChangedHandler([this] { emit moderationChanged(); });
    m_messages.setDesignChangedHandler([this] { emit designChanged(); });
    // Listening starts last, when the handlers are set and the members that takeFocus() reads are
    // initialised.
    m_messages.listen();
}

std::unique_ptr<OpenLiveWall> OpenLiveWall::withLiveWall(const LiveWallWindowArgument& argument) {
    auto* wall = new LiveWall(argument);
    wall->scene().setGuestFacing(true);
    // The constructor reparents the wall, so from here on the root owns it and the raw pointer
    // needs no delete. The connections below use the wall as context and end with it.
    auto root = std::make_unique<OpenLiveWall>(argument, wall);
    connect(root.get(), &OpenLiveWall::relayoutRequested, wall, &LiveWall::relayoutNonHeroPhotos);
    connect(root.get(), &OpenLiveWall::refreshingStopped, wall, &LiveWall::stopRefreshing);
    connect(root.get(), &OpenLiveWall::moderationChanged, wall,
            [wall] { wall->scene().feed().moderationChanged(); });
    connect(root.get(), &OpenLiveWall::designChanged, wall,
            [wall] { QCoro::connect(wall->scene().reloadDesign(), wall, [] {}); });
    connect(root.get(), &OpenLiveWall::joinCodeChanged, wall,
            [wall](const std::optional<QString>& link) { wall->scene().setJoinCode(link); });
    LiveWallFrameLog::attachIfRequested(wall);
    // With a second screen the wall fills it, leaving the operator's screen alone; with one it
    // opens as a window the operator can move and make full screen (F11).
    QScreen* venue = nullptr;
    // There is no break, so with several secondary screens the last one listed is taken.
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) {
            venue = screen;
        }
    }
    if (venue) {
        // The geometry goes first: it places the window on the venue screen, and full screen then
        // applies there. The window is returned unshown.
        root->setGeometry(venue->geometry());
        root->setWindowState(Qt::WindowFullScreen);
    } else {
        root->resize(1280, 720);
    }
    return root;
}

// The filter and the channel handler both lead back to this object, so they are detached before it
// is gone. The wall is a child, deleted later by the QWidget destructor, so it still receives this
// last signal.
OpenLiveWall::~OpenLiveWall() {
    qApp->removeEventFilter(this);
    NativeMethodChannel::named(LiveWallWindowMessages::channelName).setMethodCallHandler({});
    emit refreshingStopped();
}

// Replaces the whole key object, so whatever it tracked about earlier presses starts afresh.
void OpenLiveWall::setRelayoutClock(LiveWallRelayoutKey::Clock clock) {
    m_relayoutKey = LiveWallRelayoutKey(std::move(clock));
}

bool OpenLiveWall::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the events of every object in the application; the active-window test leaves
    // keys meant for other windows alone. The type test also makes the cast below valid.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        isActiveWindow()) {
        return handleKey(static_cast<const QKeyEvent&>(*event));
    }
    return QWidget::eventFilter(watched, event);
}

void OpenLiveWall::keyPressEvent(QKeyEvent* event) {
    // A key the filter let through is offered to handleKey() again here, before the full-screen
    // keys.
    if (handleKey(*event)) {
        return;
    }
    // Repeats are left out, or holding F11 would flip the window back and forth. The XOR touches
    // the full-screen bit alone, so a maximised state survives.
    if (event->key() == Qt::Key_F11 && !event->isAutoRepeat()) {
        setWindowState(windowState() ^ Qt::WindowFullScreen);
        return;
    }
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        return;
    }
    QWidget::keyPressEvent(event);
}

void OpenLiveWall::keyReleaseEvent(QKeyEvent* event) {
    if (!handleKey(*event)) {
        QWidget::keyReleaseEvent(event);
    }
}

void OpenLiveWall::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showKeyHint();
    takeFocus();
    // Once more after the first frame, when the window system has mapped the window.
    QTimer::singleShot(0, this, [this] { takeFocus(); });
}

void OpenLiveWall::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && !isMinimized()) {
        // Not recorded while minimised, so the state from before remains: a full-screen wall that
        // is minimised keeps WindowFullScreen here, and takeFocus() puts it back. WindowActive is
        // dropped because it describes focus, not a state to restore.
        m_shownState = windowState() & ~Qt::WindowActive;
        // Compared with what the hint last said, so maximising or coming back from minimised to
        // the same mode shows no hint.
        if (isVisible() && isFullScreen() != m_hintedFullScreen) {
            showKeyHint();
        }
    }
    QWidget::changeEvent(event);
}

void OpenLiveWall::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeKeyHint();
}

void OpenLiveWall::showKeyHint() {
    // The venue sees the wall; the operator at the PC needs to know the way out of full screen.
    m_hintedFullScreen = isFullScreen();
    m_keyHint->setText(m_hintedFullScreen ? QStringLiteral("Press F11 or Esc to leave full screen")
                                          : QStringLiteral("Press F11 for full screen"));
    // The size must follow the new text before placing, since centring uses the label's width.
    m_keyHint->adjustSize();
    placeKeyHint();
    m_keyHint->show();
    m_keyHint->raise();
    // Starting a running timer begins its interval again, so each new hint gets the full time.
    m_keyHintTimer->start();
}

void OpenLiveWall::placeKeyHint() {
    m_keyHint->move((width() - m_keyHint->width()) / 2, 24);
}

// Translates a Qt key event for the relayout key and returns true when the event is used up. A
// held key arrives as Down, then Repeat, then Up; a swallowed event emits nothing but still goes
// no further.
bool OpenLiveWall::handleKey(const QKeyEvent& event) {
    using Action = LiveWallRelayoutKey::Action;
    const Action action = event.type() == QEvent::KeyRelease ? Action::Up
                          : event.isAutoRepeat()             ? Action::Repeat
                                                             : Action::Down;
    switch (m_relayoutKey.handle(event.key(), action)) {
    case LiveWallRelayoutKey::Outcome::Relayout:
        emit relayoutRequested();
        return true;
    case LiveWallRelayoutKey::Outcome::Swallowed:
        return true;
    case LiveWallRelayoutKey::Outcome::NotHandled:
        break;
    }
    return false;
}

void OpenLiveWall::takeFocus() {
    if (isMinimized()) {
        // Back as it was: a wall that filled the venue screen fills it again. The window system
        // may have dropped the full-screen flag while the window was minimised.
        setWindowState((windowState() & ~Qt::WindowMinimized) | m_shownState);
        show();
    }
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

} // namespace glimmora
