#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace glimmora {

// The white icons of the UI resources drawn in one colour, cached. The build draws each icon
// (":/icons/<pixels>/<name>.png") at the pixel sizes the screens use.
class TintedIcon {
public:
    // `side` is in logical pixels; the pixmap carries `dpr`. An unknown name gives a null pixmap.
    static QPixmap pixmap(const QString& name, int side, const QColor& color, qreal dpr);
    // The white artwork at `pixels` square: the build's drawing of that size, else its nearest
    // larger drawing scaled down. Null for an unknown name.
    static QImage artwork(const QString& name, int pixels);
};

} // namespace glimmora
