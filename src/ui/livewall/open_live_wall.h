#pragma once

#include "livewall/live_wall_relayout_key.h"
#include "livewall/live_wall_window_argument.h"
#include "livewall/live_wall_window_messages.h"

#include <QWidget>

#include <memory>
#include <optional>

class QKeyEvent;
class QLabel;
class QTimer;

namespace glimmora {

// The root of a live wall window: the wall filling a black window, the relayout key, and the
// window messages that focus and close it.
class OpenLiveWall : public QWidget {
    Q_OBJECT

public:
    // The wall is shown full-window and owned by the root.
    OpenLiveWall(const LiveWallWindowArgument& argument, QWidget* wall, QWidget* parent = nullptr);
    ~OpenLiveWall() override;

    // The window as the venue sees it: the wall of the argument's event and design, relaid out
    // by R and stopped when the window closes.
    static std::unique_ptr<OpenLiveWall> withLiveWall(const LiveWallWindowArgument& argument);

    const LiveWallWindowArgument& argument() const { return m_argument; }
    // How long the hint on the keys of full screen stays after the window changes its state.
    static constexpr int keyHintMs = 4000;
    // Called when the clock of the relayout key should be another (tests).
    void setRelayoutClock(LiveWallRelayoutKey::Clock clock);

signals:
    // R was pressed: a fresh collage for every card but the hero.
    void relayoutRequested();
    // The window closes: no new photo pass may start.
    void refreshingStopped();
    // The operator hid, showed or approved photos: they are read again at once.
    void moderationChanged();
    // The operator saved the event's design: the wall draws in it.
    void designChanged();
    // The operator application shows the join link as a QR code, or hides it (nothing).
    void joinCodeChanged(const std::optional<QString>& link);

protected:
    // The application-wide keyboard listener.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool handleKey(const QKeyEvent& event);
    void takeFocus();
    // Tells the operator, for a few seconds, how to enter or leave full screen.
    void showKeyHint();
    void placeKeyHint();

    LiveWallWindowArgument m_argument;
    LiveWallRelayoutKey m_relayoutKey;
    LiveWallWindowMessages m_messages;
    // The state before the last minimise, given back when the wall is focused again.
    Qt::WindowStates m_shownState = Qt::WindowNoState;
    QLabel* m_keyHint = nullptr;
    QTimer* m_keyHintTimer = nullptr;
    bool m_hintedFullScreen = false;
};

} // namespace glimmora
