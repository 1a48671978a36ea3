/*
 * Searches for the largest font size at which a text stays inside its box and its line limit.
 * fittedFontSize bisects over sizes and asks fits about each one. fits lays the text out at a
 * fixed 100 pixels and scales the measurements, so the font stays the same from round to round.
 * nameStyle and messageStyle supply the size that becomes the upper end of the search.
 */
#include "livewall/live_wall_fitted_text.h"

#include "design/design_geometry.h"
#include "design/design_text_painter.h"

#include <QImage>
#include <QTextLayout>

namespace glimmora {

namespace {

// Text is laid out at this size on a 96 dpi device and scaled, as the design's painter does,
// so that a fitted size measures what will be painted.
constexpr double layoutPixelSize = 100;
// 96 dots per inch divided by 0.0254 metres per inch is 3779.5, rounded up.
constexpr int layoutDotsPerMeter = 3780;

// The pair "\r\n" has to go first, or it would turn into two line breaks. QTextLayout breaks lines
// at QChar::LineSeparator, not at "\n".
QString withLineSeparators(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

// The style's fontSize is not copied here: fits brings it in as a scale.
DesignTextPainter::Style painterStyle(const LiveWallFittedText::Style& style) {
    DesignTextPainter::Style painter;
    painter.family = style.family;
    painter.weight = style.weight;
    painter.pixelSize = layoutPixelSize;
    painter.color = style.color;
    return painter;
}

} // namespace

LiveWallFittedText::Style LiveWallFittedText::nameStyle(const QString& fontValue,
                                                        const QString& colorName, double unit) {
    return {designFontFamily(fontValue), designFontWeight(fontValue, true),
            design::nameFontUnits * unit, designTextColor(colorName), std::nullopt};
}

LiveWallFittedText::Style LiveWallFittedText::messageStyle(const QString& fontValue,
                                                           const QString& colorName, double unit) {
    return {designFontFamily(fontValue), designFontWeight(fontValue, false),
            design::messageFontUnits * unit, designTextColor(colorName), messageLineHeight};
}

bool LiveWallFittedText::fits(const QString& text, QSizeF box, int maxLines, const Style& style,
                              double fontSize) {
    // A size of zero would make the scale zero, and the line width below is divided by it.
    if (fontSize <= 0 || box.width() <= 0) {
        return false;
    }
    // At size 25 the scale is 0.25, so a box 200 wide is laid out as 800 wide.
    const double scale = fontSize / layoutPixelSize;
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDotsPerMeterX(layoutDotsPerMeter);
    device.setDotsPerMeterY(layoutDotsPerMeter);
    QTextLayout layout(withLineSeparators(text), DesignTextPainter::font(painterStyle(style)),
                       &device);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    double height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width() / scale);
        // The line over the limit is counted before the loop ends, so the final comparison fails.
        if (++lines > maxLines) {
            break;
        }
        // A set line height replaces the font's own: 1.15 at size 20 adds 23 a line. The font's
        // own height is in layout pixels and has to be scaled.
        height += style.lineHeight ? *style.lineHeight * fontSize : line.height() * scale;
    }
    layout.endLayout();
    return lines <= maxLines && height <= box.height();
}

double LiveWallFittedText::fittedFontSize(const QString& text, QSizeF box, int maxLines,
                                          const Style& style) {
    // After the start, low takes only sizes that passed fits. The upper end itself is not tested:
    // with 14, a text that fits throughout ends at about 13.9998.
    double low = 1;
    double high = style.fontSize.value_or(defaultFontSize);
    for (int round = 0; round < bisectionRounds; ++round) {
        const double middle = (low + high) / 2;
        if (fits(text, box, maxLines, style, middle)) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return low;
}

} // namespace glimmora
