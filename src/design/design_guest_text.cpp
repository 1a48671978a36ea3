#include "design/design_guest_text.h"

#include "design/design_geometry.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>

namespace glimmora {

namespace {

// Lines are broken at this size on a 96 dpi device, whatever size they are drawn at, so that
// every drawing of a design breaks them alike.
constexpr double layoutPixelSize = 100;
constexpr int layoutDotsPerMeter = 3780;

QImage layoutDevice() {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(layoutDotsPerMeter);
    image.setDotsPerMeterY(layoutDotsPerMeter);
    return image;
}

QString withLineSeparators(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

// The width of one line of text at the layout size.
double lineWidthOf(const QString& text, const QFont& font, QPaintDevice* device) {
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double width = 0;
    if (line.isValid()) {
        line.setLineWidth(1e9);
        width = line.naturalTextWidth();
    }
    layout.endLayout();
    return width;
}

// `rest` when it fits `width` whole; else its longest start, cut after a whole word where one
// fits, that fits with the ellipsis after it.
QString elided(const QString& rest, const QFont& font, QPaintDevice* device, double width) {
    if (lineWidthOf(rest.trimmed(), font, device) <= width) {
        return rest.trimmed();
    }
    const auto fits = [&](qsizetype length) {
        return lineWidthOf(rest.left(length).trimmed() + DesignGuestText::ellipsis, font, device) <=
               width;
    };
    qsizetype low = 0;
    qsizetype high = rest.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    QString kept = rest.left(low);
    // Whole words read better, unless that leaves little of the line.
    const qsizetype space = kept.lastIndexOf(u' ');
    if (space > low / 2 && !rest.at(low).isSpace()) {
        kept = kept.left(space);
    }
    return kept.trimmed() + DesignGuestText::ellipsis;
}

// A font whose own line is taller than the pitch is made smaller until it fits, so that the
// lines' ink stays within their boxes; the pitch stays.
DesignTextPainter::Style fittedToPitch(DesignTextPainter::Style style) {
    if (!style.lineHeight || style.pixelSize <= 0) {
        return style;
    }
    QImage device = layoutDevice();
    const QFontMetricsF metrics(DesignTextPainter::fontOfSize(style, layoutPixelSize), &device);
    const double natural = (metrics.ascent() + metrics.descent()) / layoutPixelSize;
    if (natural > *style.lineHeight) {
        const double pitch = *style.lineHeight * style.pixelSize;
        style.pixelSize *= *style.lineHeight / natural;
        style.lineHeight = pitch / style.pixelSize;
    }
    return style;
}

} // namespace

DesignTextPainter::Style DesignGuestText::nameStyle(const QString& fontValue,
                                                    const QString& colorName, double unit) {
    DesignTextPainter::Style style;
    style.family = designFontFamily(fontValue);
    style.weight = designFontWeight(fontValue, true);
    style.color = designTextColor(colorName);
    style.pixelSize = design::nameFontUnits * unit;
    style.maxLines = design::nameMaxLines;
    style.lineHeight = design::nameBlockUnits / design::nameFontUnits;
    return fittedToPitch(style);
}

DesignTextPainter::Style DesignGuestText::messageStyle(const QString& fontValue,
                                                       const QString& colorName, double unit) {
    DesignTextPainter::Style style;
    style.family = designFontFamily(fontValue);
    style.weight = designFontWeight(fontValue, false);
    style.color = designTextColor(colorName);
    style.pixelSize = design::messageFontUnits * unit;
    style.maxLines = design::messageMaxLines;
    style.lineHeight = design::messageLineUnits / design::messageFontUnits;
    return fittedToPitch(style);
}

DesignTextPainter::Style DesignGuestText::shrunkToWidth(const QString& text,
                                                        DesignTextPainter::Style style,
                                                        double boxWidth) {
    const double natural = DesignTextPainter::naturalWidth(text, style);
    if (natural > boxWidth && natural > 0) {
        style.pixelSize *= boxWidth / natural;
    }
    return style;
}

QStringList DesignGuestText::lines(const QString& text, const DesignTextPainter::Style& style,
                                   double boxWidth) {
    QStringList result;
    if (text.isEmpty() || boxWidth <= 0 || style.pixelSize <= 0 || style.maxLines < 1) {
        return result;
    }
    QImage device = layoutDevice();
    const QFont font = DesignTextPainter::fontOfSize(style, layoutPixelSize);
    // The layout counts in 64ths of a pixel; a text shrunk to the box exactly still fits.
    const double width = boxWidth * layoutPixelSize / style.pixelSize + 1.0 / 64;
    const QString laidOut = withLineSeparators(text);
    QTextLayout layout(laidOut, font, &device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<std::pair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    const auto lineText = [&](int start, int length) {
        QString piece = laidOut.mid(start, length);
        piece.remove(QChar::LineSeparator);
        // Lines are centred on what they show.
        return piece.trimmed();
    };
    const qsizetype kept = std::min<qsizetype>(spans.size(), style.maxLines);
    for (qsizetype i = 0; i < kept; ++i) {
        result.append(lineText(spans.at(i).first, spans.at(i).second));
    }
    if (spans.size() > kept && kept > 0) {
        // The last line takes what it can of the rest, hard breaks read as spaces.
        // (Nothing is lost when the rest fits it whole, and no ellipsis is needed.)
        QString rest = laidOut.mid(spans.at(kept - 1).first);
        rest.replace(QChar::LineSeparator, u' ');
        result.last() = elided(rest, font, &device, width);
    }
    return result;
}

} // namespace glimmora
