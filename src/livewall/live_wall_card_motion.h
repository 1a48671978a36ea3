#pragma once

#include <QEasingCurve>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace glimmora {

// How one card moves in a drawing of the live wall: whether its position glides, and the scale
// it runs once per applied photo list. Progress is linear time from 0 to 1 over durationMs.
struct LiveWallCardMotion {
    enum class Scale {
        None,
        // The new hero grows from 0.9 about its centre while it fades in.
        Entrance,
        // The previous hero leaves the centre at its old size and shrinks about its top-left.
        Shrink,
    };

    static constexpr int durationMs = 750;
    static constexpr double entranceScaleFrom = 0.9;

    bool animatesPosition = false;
    // Where a gliding card starts when the layout knows it; otherwise it glides from where it was
    // last drawn.
    std::optional<QPointF> moveFrom;
    Scale scale = Scale::None;
    double scaleFrom = 1;
    // The scale runs once per key: the photo's path and the list version.
    QString scaleKey;

    static QEasingCurve curve() { return QEasingCurve(QEasingCurve::InOutCubic); }
    static double eased(double progress);

    double scaleAt(double progress) const;
    double opacityAt(double progress) const;
    // The point of the card, in its own coordinates, that stays put while it scales.
    QPointF scaleOrigin(QSizeF cardSize) const;
    QPointF positionAt(double progress, QPointF target) const;
};

} // namespace glimmora
