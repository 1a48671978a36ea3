#pragma once

#include <QColor>

namespace glimmora {

// The live wall's own colours: part of the look guests see, the same in the window and in the
// dashboard's preview, whatever the operator screens' theme.
struct LiveWallPalette {
    // Behind the cards when the design has no background picture.
    static QColor wallFill() { return QColor::fromRgba(0xFF20232D); }
    static QColor waitingIcon() { return QColor(255, 255, 255, 138); }
    static QColor waitingTitle() { return QColor(255, 255, 255); }
    static QColor waitingLine() { return QColor(255, 255, 255, 179); }
    // The join code: black on white, as every phone's reader expects.
    static QRgb joinCodeDark() { return 0xFF000000; }
    static QRgb joinCodeLight() { return 0xFFFFFFFF; }
};

} // namespace glimmora
