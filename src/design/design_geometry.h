#pragma once

#include "event/photo_shape.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace glimmora {

// The reference geometry shared by the live preview, the live wall and the export: a 1000 by
// 1000 photo square centred on the frame picture, and texts measured in units of a 150th of
// the photo's extent.
namespace design {

inline constexpr double referenceShapeSize = 1000;
inline constexpr double previewPhotoExtent = 150;
inline constexpr double textBoxWidthFactor = 1.6;
inline constexpr double nameFontUnits = 20;
inline constexpr double messageFontUnits = 14;
inline constexpr int nameMaxLines = 1;
inline constexpr int messageMaxLines = 3;
inline constexpr double textGapUnits = 3;
inline constexpr double nameBlockUnits = 24;
inline constexpr double messageLineUnits = 18;
// In pixels at every scale.
inline constexpr double textShadowBlurRadius = 4;
// Y adjustments are laid out within this many text units, as the design setup keeps them: a
// hand-edited event.json can hold any number, and a picture sized from it must stay drawable.
inline constexpr double maxYAdjustment = 1000;

} // namespace design

// The text unit of a photo drawn `photoExtent` wide.
double designTextUnit(double photoExtent);

// The reference photo square centred on a design canvas; negative offsets when the canvas is
// smaller than the square.
QRectF referencePhotoRect(const QSizeF& canvas);

// Where the name and message go for a photo laid out at `photoRect`.
struct DesignTextPlacement {
    double unit = 0;
    double boxLeft = 0;
    double boxWidth = 0;
    double nameTop = 0;
    double messageTop = 0;
};
// Adjustments are bounded first (layoutYAdjustment).
DesignTextPlacement designTextPlacement(const QRectF& photoRect, double nameYAdjustment,
                                        double messageYAdjustment);
// A Y adjustment within ±design::maxYAdjustment; 0 for one that is not finite.
double layoutYAdjustment(double adjustment);

// The family asked of the text engine; nothing means its default font.
std::optional<QString> designFontFamily(const QString& fontValue);
int designFontWeight(const QString& fontValue, bool isName);
QColor designTextColor(const QString& colorName);
double designPreviewCanvasScale(double referenceWidth);

QString formatAdjustment(double value);
QString formatSignedYAdjustment(double value);

// The outline of `shape` for a photo rectangle; the whole rectangle for a shape without one.
QPainterPath designShapePath(PhotoShape shape, const QRectF& rect);
// Whether `shape` cuts the photo to an outline (the plain square does not, nor does a custom
// shape, which its mask picture cuts).
bool designShapeHasOutline(PhotoShape shape);

// The 1000 by 1000 mask of a built-in shape: opaque white inside, transparent elsewhere.
QImage createShapeTemplate(PhotoShape shape);

// The three built-in frame assets of a shape, in order; empty for shapes without frames.
QStringList builtInFrameAssets(PhotoShape shape);
QString builtInFrameStoredFileName(const QString& assetKey);
std::optional<QString> builtInFrameAssetFromStoredPath(const std::optional<QString>& path);

} // namespace glimmora
