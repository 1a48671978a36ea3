#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>

#include <optional>

namespace glimmora {

// A text of a live wall card: as large as its style allows while it stays within its box and
// its line limit, centred line by line from the top of the box.
class LiveWallFittedText {
public:
    struct Style {
        std::optional<QString> family; // nothing: the default font
        int weight = 400;
        std::optional<double> fontSize;
        QColor color = Qt::white;
        // Line height as a multiple of the font size; nothing: the font's own.
        std::optional<double> lineHeight;
    };

    static constexpr int bisectionRounds = 16;
    static constexpr double defaultFontSize = 14;
    static constexpr double messageLineHeight = 1.15;

    // The name and message styles of a card whose text unit is `unit`.
    static Style nameStyle(const QString& fontValue, const QString& colorName, double unit);
    static Style messageStyle(const QString& fontValue, const QString& colorName, double unit);

    // Whether the text, at `fontSize`, takes at most `maxLines` lines of the box's width and at
    // most the box's height.
    static bool fits(const QString& text, QSizeF box, int maxLines, const Style& style,
                     double fontSize);
    // The largest size that fits, found in 16 rounds of bisection between 1 and the style's
    // size; 1 when none fits.
    static double fittedFontSize(const QString& text, QSizeF box, int maxLines, const Style& style);
};

} // namespace glimmora
