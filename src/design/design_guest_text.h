#pragma once

#include "design/design_text_painter.h"

#include <QString>
#include <QStringList>

namespace glimmora {

// A guest's name and message as every drawing of a design lays them out, the export and the
// live wall alike: the styles at a text unit, and the lines one text breaks into. Lines keep a
// fixed pitch (the name's 24 units, the message's 18), so the reserved boxes hold them in any
// font, and a text with more lines than its limit ends in an ellipsis.
class DesignGuestText {
public:
    static inline const QString ellipsis = QStringLiteral("\u2026");

    // Sizes are the design's, less for a font whose own line is taller than its pitch.
    // Colour, family and weight of the design, 20 units high on a pitch of 24, one line.
    static DesignTextPainter::Style nameStyle(const QString& fontValue, const QString& colorName,
                                              double unit);
    // Colour, family and weight of the design, 14 units high on a pitch of 18, three lines.
    static DesignTextPainter::Style messageStyle(const QString& fontValue, const QString& colorName,
                                                 double unit);
    // The style with its size shrunk so that the text's widest line fits `boxWidth`.
    static DesignTextPainter::Style shrunkToWidth(const QString& text,
                                                  DesignTextPainter::Style style, double boxWidth);

    // The lines of the text in a box `boxWidth` wide: broken at word boundaries (anywhere in a
    // word too long for a line) and at hard breaks, at most `style.maxLines` of them, the last
    // ending in an ellipsis when some of the text did not fit. The same text, style and box in
    // proportion give the same lines at any size.
    static QStringList lines(const QString& text, const DesignTextPainter::Style& style,
                             double boxWidth);
};

} // namespace glimmora
