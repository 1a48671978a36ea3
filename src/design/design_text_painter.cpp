#include "design/design_text_painter.h"

#include "design/design_fonts.h"
#include "design/design_geometry.h"
#include "design/design_guest_text.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace glimmora {

namespace {

// Text is measured and laid out on images of this resolution, where a point is 4/3 pixels, so
// fractional pixel sizes survive as point sizes.
constexpr int layoutDotsPerMeter = 3780; // 96 dpi

// Text is laid out at this pixel size and scaled to the size asked for: font engines round
// sizes, and a design text must scale exactly with its picture.
constexpr double layoutPixelSize = 100;

QImage layoutDevice() {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(layoutDotsPerMeter);
    image.setDotsPerMeterY(layoutDotsPerMeter);
    return image;
}

// Hard breaks become line separators, which the layout honours.
QString withLineSeparators(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

// Skia's conversion of a blur radius to a Gaussian sigma.
double blurSigma(double radius) {
    return radius > 0 ? 0.57735 * radius + 0.5 : 0;
}

// Three box blurs approximate a Gaussian of the given sigma.
std::vector<int> boxSizes(double sigma) {
    const int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) /
                                (-4 * lower - 4));
    std::vector<int> sizes;
    for (int i = 0; i < n; ++i) {
        sizes.push_back(i < m ? lower : upper);
    }
    return sizes;
}

// One box blur pass of radius r along rows (stride 1) or columns (stride = width).
void boxBlurPass(const std::vector<float>& in, std::vector<float>& out, int width, int height,
                 int radius, bool horizontal) {
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int step = horizontal ? 1 : width;
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const int base = horizontal ? line * width : line;
        float sum = 0;
        const auto at = [&](int i) { return (i < 0 || i >= length) ? 0.0f : in[base + i * step]; };
        for (int i = -radius; i <= radius; ++i) {
            sum += at(i);
        }
        for (int i = 0; i < length; ++i) {
            out[base + i * step] = sum * scale;
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
}

// A black image whose alpha is the blurred alpha of `source`.
QImage shadowOf(const QImage& source, double sigma) {
    const int width = source.width();
    const int height = source.height();
    std::vector<float> a(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            a[static_cast<size_t>(y) * width + x] = static_cast<float>(qAlpha(row[x]));
        }
    }
    std::vector<float> b(a.size());
    for (int size : boxSizes(sigma)) {
        const int radius = (size - 1) / 2;
        boxBlurPass(a, b, width, height, radius, true);
        boxBlurPass(b, a, width, height, radius, false);
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = std::clamp(
                static_cast<int>(std::lround(a[static_cast<size_t>(y) * width + x])), 0, 255);
            row[x] = qRgba(0, 0, 0, alpha);
        }
    }
    return shadow;
}

// The text's lines as they are broken for every drawing, one hard line each.
QString brokenText(const QString& text, const DesignTextPainter::Style& style, double boxWidth) {
    return DesignGuestText::lines(text, style, boxWidth).join(QChar::LineSeparator);
}

// Lays out the broken lines centred in `lineWidth` layout pixels; returns their height in
// layout pixels.
double layOut(QTextLayout& layout, const DesignTextPainter::Style& style, double lineWidth) {
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    double height = 0;
    for (int count = 0; count < style.maxLines; ++count) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The layout counts in 64ths of a pixel; a text shrunk to the box exactly still fits.
        line.setLineWidth(lineWidth + 1.0 / 64);
        if (style.lineHeight && line.height() > 0) {
            // A set line height stretches the ascent and descent alike, so the baseline
            // keeps its share of the line box.
            const double box = *style.lineHeight * layoutPixelSize;
            line.setPosition(QPointF(0, height + line.ascent() * (box / line.height() - 1)));
            height += box;
        } else {
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
    }
    layout.endLayout();
    return height;
}

} // namespace

QFont DesignTextPainter::font(const Style& style) {
    return fontOfSize(style, style.pixelSize);
}

QFont DesignTextPainter::fontOfSize(const Style& style, double pixelSize) {
    QFont font;
    font.setFamilies(DesignFonts::familiesWithEmoji(style.family));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(style.weight, 1, 1000)));
    font.setPointSizeF(std::max(pixelSize, 0.01) * 72.0 / 96.0);
    // Positions stay fractional so text scales exactly with the picture.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

double DesignTextPainter::naturalWidth(const QString& text, const Style& style) {
    // Measured by the same layout that paints, so a text shrunk to this width fits its line.
    QImage device = layoutDevice();
    QTextLayout layout(withLineSeparators(text), fontOfSize(style, layoutPixelSize), &device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    double widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(1e9);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return widest * style.pixelSize / layoutPixelSize;
}

double DesignTextPainter::height(const QString& text, const Style& style, double boxWidth) {
    if (text.isEmpty() || boxWidth <= 0 || style.pixelSize <= 0) {
        return 0;
    }
    const double scale = style.pixelSize / layoutPixelSize;
    QImage device = layoutDevice();
    QTextLayout layout(brokenText(text, style, boxWidth), fontOfSize(style, layoutPixelSize),
                       &device);
    return layOut(layout, style, boxWidth / scale) * scale;
}

void DesignTextPainter::paint(QPainter& painter, const QString& text, const Style& style,
                              const QPointF& topLeft, double boxWidth) {
    if (text.isEmpty() || boxWidth <= 0 || style.pixelSize <= 0) {
        return;
    }
    const double scale = style.pixelSize / layoutPixelSize;
    QImage device = layoutDevice();
    QTextLayout layout(brokenText(text, style, boxWidth), fontOfSize(style, layoutPixelSize),
                       &device);
    const double height = layOut(layout, style, boxWidth / scale);
    if (height <= 0) {
        return;
    }

    // The text and its shadow are drawn on a layer in device pixels with room for the blur,
    // then laid onto the picture.
    const QTransform toDevice = painter.worldTransform();
    const double sigma = blurSigma(design::textShadowBlurRadius);
    const int margin = static_cast<int>(std::ceil(3 * sigma)) + 1;
    const QRectF deviceBox = toDevice.mapRect(QRectF(topLeft, QSizeF(boxWidth, height * scale)));
    QRect target = deviceBox.toAlignedRect().adjusted(-margin, -margin, margin, margin);
    if (const QPaintDevice* canvas = painter.device()) {
        // Only what can reach the picture is drawn.
        target &= QRect(0, 0, canvas->width(), canvas->height())
                      .adjusted(-margin, -margin, margin, margin);
    }
    if (target.isEmpty()) {
        return;
    }
    QImage layer(target.size(), QImage::Format_ARGB32_Premultiplied);
    layer.setDotsPerMeterX(layoutDotsPerMeter);
    layer.setDotsPerMeterY(layoutDotsPerMeter);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        layerPainter.translate(-target.topLeft());
        layerPainter.setTransform(toDevice, true);
        layerPainter.translate(topLeft);
        layerPainter.scale(scale, scale);
        layerPainter.setPen(style.color);
        layout.draw(&layerPainter, QPointF(0, 0));
    }
    const QImage shadow = shadowOf(layer, sigma);

    painter.save();
    painter.resetTransform();
    painter.drawImage(target.topLeft(), shadow);
    painter.drawImage(target.topLeft(), layer);
    painter.restore();
}

} // namespace glimmora
