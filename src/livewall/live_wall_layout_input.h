#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace glimmora {

// Everything one drawing of the live wall's collage depends on.
struct LiveWallLayoutInput {
    QSizeF wallSize;
    // Newest first, at most 35.
    QStringList photoPaths;
    // The design names a frame (a non-empty frame path).
    bool framed = false;
    // The frame picture's size, once read.
    std::optional<QSizeF> frameCanvasSize;
    double nameYAdjustment = 0;
    double messageYAdjustment = 0;
    std::optional<QString> heroPath;
    bool heroChanged = false;
    QHash<QString, double> sizeRatios;
    int listVersion = 0;
    // What is drawn above every card (the logo, the join code): no card goes under it where
    // there is room elsewhere.
    QList<QRectF> keepOuts;
};

} // namespace glimmora
