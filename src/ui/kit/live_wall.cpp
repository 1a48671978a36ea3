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
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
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
    m_scene.setViewport(size(), devicePixelRatioF());
    const qint64 now = m_clock.elapsed();
    {
        QPainter painter(this);
        m_scene.paint(painter, now);
    }
    // Frames keep coming only while something moves; an idle wall draws nothing.
    if (m_scene.isAnimating(now)) {
        if (!m_frames.isActive()) {
            m_frames.start();
        }
    } else {
        m_frames.stop();
    }
    emit framePainted();
}

void LiveWall::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scene.setViewport(event->size(), devicePixelRatioF());
}

} // namespace glimmora
