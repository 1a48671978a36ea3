/*
 * Shows a scene in a widget and paces its animation. Each paint asks the scene whether something
 * still moves and starts or stops the frame timer to match; each tick requests a repaint of the
 * moving area, which leads back to the paint. Once the timer has stopped, the next paint, such as
 * one the scene requests, can start it again.
 */
#include "ui/kit/live_wall.h"

#include <QPainter>
#include <QResizeEvent>

namespace glimmora {

LiveWall::LiveWall(const LiveWallWindowArgument& inputs, QWidget* parent, int refreshIntervalMs)
    : QWidget(parent), m_scene(nullptr, refreshIntervalMs) {
    setObjectName(QStringLiteral("liveWall"));
    setMinimumSize(16, 9);
    m_clock.start();
    m_frames.setTimerType(Qt::PreciseTimer);
    m_frames.setInterval(frameIntervalMs);
    connect(&m_frames, &QTimer::timeout, this, &LiveWall::nextFrame);
    connect(&m_scene, &LiveWallScene::updateRequested, this, qOverload<>(&QWidget::update));
    m_scene.setViewport(size(), devicePixelRatioF());
    m_scene.setInputs(inputs);
}

LiveWall::~LiveWall() {
    m_scene.stopRefreshing();
}

void LiveWall::setInputs(const LiveWallWindowArgument& inputs) {
    m_scene.setInputs(inputs);
}

void LiveWall::stopRefreshing() {
    m_scene.stopRefreshing();
}

void LiveWall::relayoutNonHeroPhotos() {
    m_scene.relayoutNonHeroPhotos();
}

void LiveWall::paintEvent(QPaintEvent*) {
    // Set again on each paint because the pixel ratio can change without a resize, as when the
    // window moves to another screen.
    m_scene.setViewport(size(), devicePixelRatioF());
    const qint64 now = m_clock.elapsed();
    QElapsedTimer paintClock;
    paintClock.start();
    {
        // The inner scope ends the painter before the time is read, so finishing the paint is
        // measured too.
        QPainter painter(this);
        m_scene.paint(painter, now);
    }
    m_lastPaintMicroseconds = paintClock.nsecsElapsed() / 1000;
    // Frames keep coming only while something moves; an idle wall draws nothing.
    if (m_scene.isAnimating(now)) {
        // Starting a running timer would restart its interval, so frequent repaints could keep
        // putting off the next frame.
        if (!m_frames.isActive()) {
            m_frames.start();
        }
    } else {
        m_frames.stop();
    }
    emit framePainted();
}

void LiveWall::nextFrame() {
    // Only what moves is drawn again, including where it stood at the frame before.
    const QRectF area = m_scene.animationArea(m_clock.elapsed());
    const QRect dirty = area.united(m_lastAnimationArea).toAlignedRect().adjusted(-2, -2, 2, 2);
    m_lastAnimationArea = area;
    if (dirty.isEmpty()) {
        update();
    } else {
        update(dirty);
    }
}

void LiveWall::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scene.setViewport(event->size(), devicePixelRatioF());
}

} // namespace glimmora
