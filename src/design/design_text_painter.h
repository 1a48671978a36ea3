#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

#include <optional>

class QPainter;

namespace glimmora {

// One design text: centred lines in a box of fixed width, broken as DesignGuestText breaks them
// (at most `maxLines`, the last ending in an ellipsis when the text goes on), with the soft
// black shadow of every design text.
class DesignTextPainter {
public:
    struct Style {
        std::optional<QString> family; // nothing: the default font
        int weight = 400;
        double pixelSize = 14;
        QColor color = Qt::white;
        int maxLines = 1;
        // Line height as a multiple of the pixel size; nothing: the font's own.
        std::optional<double> lineHeight;
    };

    static QFont font(const Style& style);
    static QFont fontOfSize(const Style& style, double pixelSize);
    // The widest hard line laid out without wrapping.
    static double naturalWidth(const QString& text, const Style& style);
    // The height of the lines the text takes in a box of `boxWidth`.
    static double height(const QString& text, const Style& style, double boxWidth);
    // Paints the text with its box's top-left corner at `topLeft`.
    static void paint(QPainter& painter, const QString& text, const Style& style,
                      const QPointF& topLeft, double boxWidth);
};

} // namespace glimmora
