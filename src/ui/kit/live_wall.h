#pragma once

#include "livewall/live_wall_scene.h"
#include "livewall/live_wall_window_argument.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace glimmora {

// The live wall on screen: the venue's window shows it full size, the dashboard's preview card
// at 16:9. Frames are drawn only while something moves.
class LiveWall : public QWidget {
    Q_OBJECT

public:
    static constexpr int frameIntervalMs = 16;

    explicit LiveWall(const LiveWallWindowArgument& inputs, QWidget* parent = nullptr,
                      int refreshIntervalMs = LiveWallFeed::defaultRefreshIntervalMs);
    ~LiveWall() override;

    void setInputs(const LiveWallWindowArgument& inputs);
    void stopRefreshing();
    void relayoutNonHeroPhotos();

    LiveWallScene& scene() { return m_scene; }
    const LiveWallScene& scene() const { return m_scene; }
    // Whether frames are being drawn for an animation.
    bool isAnimating() const { return m_frames.isActive(); }
    // How long the last frame took to paint.
    qint64 lastPaintMicroseconds() const { return m_lastPaintMicroseconds; }

signals:
    // A frame was drawn (tests and measurements follow the wall by it).
    void framePainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void nextFrame();

    LiveWallScene m_scene;
    QElapsedTimer m_clock;
    QTimer m_frames;
    qint64 m_lastPaintMicroseconds = 0;
    QRectF m_lastAnimationArea;
};

} // namespace glimmora
