/*
 * Turns a design's stored choices (font, colour, shape, frame, Y adjustments) into the numbers,
 * paths and pictures needed to draw it. Two constant tables drive the font and frame lookups, and
 * no mutable state is kept here, so the functions can be called in any order. Measures scale from
 * the photo's extent: a rectangle gives a text unit, and the unit gives the text positions.
 * Unknown or unusable input mostly falls back to a drawable default instead of raising. Frame
 * assets map to stored file names and back through one naming rule.
 */
#include "design/design_geometry.h"

#include "event/event_document.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace glimmora {

namespace {

// One row per selectable font: `value` is compared with the normalized setting, while `family` and
// the two weights go to the text engine.
struct FontStyle {
    const char16_t* value;
    const char16_t* family; // null: the text engine's default
    int nameWeight;
    int messageWeight;
};

// The first row doubles as the fallback of fontStyle, so it must stay first. The array size has to
// follow the number of rows: too large a size would add a row with null pointers and zero weights.
constexpr std::array<FontStyle, 11> fontTable = {{
    {u"Default", nullptr, 700, 400},
    {u"Segoe UI", u"Segoe UI", 400, 400},
    // Roboto's typographic family: Windows lists its black face only there, at weight 900.
    {u"Roboto Black", u"Roboto", 900, 900},
    {u"Silkscreen", u"Silkscreen", 400, 400},
    {u"Permanent Marker", u"Permanent Marker", 400, 400},
    {u"Rampart One", u"Rampart One", 400, 400},
    {u"Caveat", u"Caveat", 600, 600},
    {u"Playfair Display", u"Playfair Display", 500, 500},
    {u"Pirata One", u"Pirata One", 400, 400},
    {u"Audiowide", u"Audiowide", 400, 400},
    {u"Poppins", u"Poppins", 600, 600},
}};

// The comparison is exact and case-sensitive after normalizing; a value without a row gets the
// first one, hence weights 700 and 400. The reference points into the static table and stays
// valid.
const FontStyle& fontStyle(const QString& fontValue) {
    const QString normalized = normalizeDesignFontFamily(fontValue);
    for (const FontStyle& style : fontTable) {
        if (normalized == QStringView(style.value)) {
            return style;
        }
    }
    return fontTable.front();
}

struct BuiltInFrames {
    PhotoShape shape;
    std::array<const char16_t*, 3> assets;
};

// File names must differ across all rows, because stored names drop the folder and are matched by
// file name alone.
constexpr std::array<BuiltInFrames, 4> frameTable = {{
    {PhotoShape::Circle,
     {u"assets/frames/circle_frame_1.png", u"assets/frames/circle_frame_2.png",
      u"assets/frames/circle_frame_3.png"}},
    {PhotoShape::RoundedRectangle,
     {u"assets/frames/rounded_rectangle_frame_1.png",
      u"assets/frames/rounded_rectangle_frame_2.png",
      u"assets/frames/rounded_rectangle_frame_3.png"}},
    {PhotoShape::Diamond,
     {u"assets/frames/diamond_frame_1.png", u"assets/frames/diamond_frame_2.png",
      u"assets/frames/diamond_frame_3.png"}},
    {PhotoShape::Heart,
     {u"assets/frames/heart_frame_1.png", u"assets/frames/heart_frame_2.png",
      u"assets/frames/heart_frame_3.png"}},
}};

QString slashed(const QString& path) {
    QString copy = path;
    return copy.replace(u'\\', u'/');
}

// Accepts either kind of separator. Without one, lastIndexOf gives -1 and mid(0) keeps the whole
// text.
QString lastSegment(const QString& path) {
    const QString normalized = slashed(path);
    return normalized.mid(normalized.lastIndexOf(u'/') + 1);
}

} // namespace

double designTextUnit(double photoExtent) {
    return photoExtent / design::previewPhotoExtent;
}

// A 1920 by 1080 canvas puts the square at (460, 40); one 800 wide puts its left edge at -100.
QRectF referencePhotoRect(const QSizeF& canvas) {
    const double side = design::referenceShapeSize;
    return {(canvas.width() - side) / 2, (canvas.height() - side) / 2, side, side};
}

// For a photo 1000 wide the unit is 6.67, the gap 20 and the box 1600 wide, starting 300 left of
// the photo. Unadjusted, the name starts 20 below the photo and the message 200 below (20 + 160 +
// 20). The message position ignores the name's adjustment, so moving one text leaves the other in
// place.
DesignTextPlacement designTextPlacement(const QRectF& photoRect, double nameYAdjustment,
                                        double messageYAdjustment) {
    const double extent = photoRect.width();
    const double u = designTextUnit(extent);
    DesignTextPlacement placement;
    placement.unit = u;
    placement.boxWidth = design::textBoxWidthFactor * extent;
    placement.boxLeft = photoRect.left() + (extent - placement.boxWidth) / 2;
    const double gap = design::textGapUnits * u;
    placement.nameTop = photoRect.bottom() + gap + layoutYAdjustment(nameYAdjustment) * u;
    placement.messageTop = photoRect.bottom() + gap + (design::nameBlockUnits * u + gap) +
                           layoutYAdjustment(messageYAdjustment) * u;
    return placement;
}

double layoutYAdjustment(double adjustment) {
    // Tested before clamping, since std::clamp would pass NaN through; infinity also becomes 0,
    // not the limit.
    if (!std::isfinite(adjustment)) {
        return 0;
    }
    return std::clamp(adjustment, -design::maxYAdjustment, design::maxYAdjustment);
}

std::optional<QString> designFontFamily(const QString& fontValue) {
    const FontStyle& style = fontStyle(fontValue);
    if (style.family == nullptr) {
        return std::nullopt;
    }
    return QString::fromUtf16(style.family);
}

// Must be used together with designFontFamily: "Roboto Black" resolves to plain "Roboto", and the
// weight of 900 is what selects the black face.
int designFontWeight(const QString& fontValue, bool isName) {
    const FontStyle& style = fontStyle(fontValue);
    return isName ? style.nameWeight : style.messageWeight;
}

// Names match regardless of case and surrounding blanks; any other name, "white" included, gives
// opaque white.
QColor designTextColor(const QString& colorName) {
    const QString name = colorName.trimmed().toLower();
    if (name == u"black") {
        return QColor::fromRgba(0xFF000000);
    }
    if (name == u"yellow") {
        return QColor::fromRgba(0xFFFFEB3B);
    }
    if (name == u"cyan") {
        return QColor::fromRgba(0xFF18FFFF);
    }
    if (name == u"green") {
        return QColor::fromRgba(0xFF69F0AE);
    }
    if (name == u"red") {
        return QColor::fromRgba(0xFFFF5252);
    }
    if (name == u"orange") {
        return QColor::fromRgba(0xFFFFAB40);
    }
    if (name == u"pink") {
        return QColor::fromRgba(0xFFFF4081);
    }
    return QColor::fromRgba(0xFFFFFFFF);
}

// A reference width of 1000 gives 0.15; zero, negative or non-finite widths give 0, which avoids a
// division by zero.
double designPreviewCanvasScale(double referenceWidth) {
    if (!std::isfinite(referenceWidth) || referenceWidth <= 0) {
        return 0;
    }
    return design::previewPhotoExtent / referenceWidth;
}

QString formatAdjustment(double value) {
    // Whole numbers take fixed notation so that large ones never show an exponent; fractions keep
    // the fewest digits that read back to the same value, as in "2.5".
    if (std::isfinite(value) && value == std::trunc(value)) {
        return QString::number(value, 'f', 0);
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// 5 gives "+5", -5 gives "-5" and zero has no sign.
QString formatSignedYAdjustment(double value) {
    const double normalized = value == 0 ? 0.0 : value; // -0 reads as 0
    const QString text = formatAdjustment(normalized);
    return normalized > 0 ? u'+' + text : text;
}

// Has to agree with designShapePath: a shape reported here without its own path there would get a
// fully white template.
bool designShapeHasOutline(PhotoShape shape) {
    switch (shape) {
    case PhotoShape::Circle:
    case PhotoShape::RoundedRectangle:
    case PhotoShape::Diamond:
    case PhotoShape::Heart:
        return true;
    case PhotoShape::CustomShape:
    case PhotoShape::Rectangle:
    case PhotoShape::Square:
        break;
    }
    return false;
}

QPainterPath designShapePath(PhotoShape shape, const QRectF& rect) {
    const double l = rect.left();
    const double t = rect.top();
    const double w = rect.width();
    const double h = rect.height();
    QPainterPath path;
    switch (shape) {
    case PhotoShape::Circle:
        path.addEllipse(rect);
        return path;
    case PhotoShape::RoundedRectangle: {
        // Both radii come from the width, so corners stay circular on a rectangle that is not
        // square.
        const double radius = 0.12 * w;
        path.addRoundedRect(rect, radius, radius);
        return path;
    }
    case PhotoShape::Diamond:
        path.moveTo(l + w / 2, t);
        path.lineTo(l + w, t + h / 2);
        path.lineTo(l + w / 2, t + h);
        path.lineTo(l, t + h / 2);
        path.closeSubpath();
        return path;
    case PhotoShape::Heart: {
        const auto p = [&](double fx, double fy) { return QPointF(l + fx * w, t + fy * h); };
        // Starts at the bottom tip, climbs the left side to the notch at (0.5, 0.22) and returns
        // down the right. Control points mirror each other about x = 0.5, so a change on one side
        // needs its counterpart on the other.
        path.moveTo(p(0.5, 0.9));
        path.cubicTo(p(0.4, 0.8), p(0.08, 0.55), p(0.08, 0.3));
        path.cubicTo(p(0.08, 0.05), p(0.38, 0.02), p(0.5, 0.22));
        path.cubicTo(p(0.62, 0.02), p(0.92, 0.05), p(0.92, 0.3));
        path.cubicTo(p(0.92, 0.55), p(0.6, 0.8), p(0.5, 0.9));
        path.closeSubpath();
        return path;
    }
    case PhotoShape::CustomShape:
    case PhotoShape::Rectangle:
    case PhotoShape::Square:
        break;
    }
    path.addRect(rect);
    return path;
}

// Shapes without an outline yield a fully transparent picture, not a white square.
QImage createShapeTemplate(PhotoShape shape) {
    const int side = static_cast<int>(design::referenceShapeSize);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (designShapeHasOutline(shape)) {
        // Scoped to this block so that painting has ended before the image is returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(designShapePath(shape, QRectF(0, 0, side, side)), Qt::white);
    }
    return image;
}

QStringList builtInFrameAssets(PhotoShape shape) {
    for (const BuiltInFrames& frames : frameTable) {
        if (shape == frames.shape) {
            QStringList assets;
            for (const char16_t* asset : frames.assets) {
                assets.append(QString::fromUtf16(asset));
            }
            return assets;
        }
    }
    return {};
}

// "assets/frames/heart_frame_2.png" becomes "glimmora_builtin_heart_frame_2.png". Changing the
// prefix would stop builtInFrameAssetFromStoredPath from recognizing names stored earlier.
QString builtInFrameStoredFileName(const QString& assetKey) {
    return QStringLiteral("glimmora_builtin_") + lastSegment(assetKey);
}

// The folder is ignored, so a stored frame is still recognized after its event folder moves; a
// file name outside the table gives nothing.
std::optional<QString> builtInFrameAssetFromStoredPath(const std::optional<QString>& path) {
    if (!path || path->isEmpty()) {
        return std::nullopt;
    }
    const QString fileName = lastSegment(*path);
    for (const BuiltInFrames& frames : frameTable) {
        for (const char16_t* asset : frames.assets) {
            const QString key = QString::fromUtf16(asset);
            // Rebuilding the stored name from each key keeps both directions on one rule, with no
            // prefix to parse.
            if (builtInFrameStoredFileName(key) == fileName) {
                return key;
            }
        }
    }
    return std::nullopt;
}

} // namespace glimmora
