#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace glimmora {

// The white SVG icons of the UI resources (":/icons/<name>.svg") drawn in one colour, cached.
class TintedIcon {
public:
    // `side` is in logical pixels; the pixmap carries `dpr`. An unknown name gives a null pixmap.
    static QPixmap pixmap(const QString& name, int side, const QColor& color, qreal dpr);
    static QString resourcePath(const QString& name);
};

} // namespace glimmora
