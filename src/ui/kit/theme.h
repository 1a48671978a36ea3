#pragma once

#include <QColor>
#include <QFont>

class QApplication;

namespace glimmora {

// The dark operator look: colours, type and the application-wide style.
class Theme {
public:
    // Colours as 0xAARRGGBB.
    static constexpr QRgb background = 0xFF0B0E14;
    static constexpr QRgb surface = 0xFF131722;
    static constexpr QRgb surfaceHigh = 0xFF1B2030;
    static constexpr QRgb accent = 0xFF806BFF;
    static constexpr QRgb accentSoft = 0xFFB9ADFF;
    static constexpr QRgb error = 0xFFFF7086;
    static constexpr QRgb live = 0xFF62E6B5;
    static constexpr QRgb paused = 0xFFFFB65C;
    static constexpr QRgb closed = 0xFF8C90A3;
    static constexpr QRgb textPrimary = 0xFFF5F3FF;
    static constexpr QRgb textMuted = 0xFFABA7BF;
    static constexpr QRgb textFaint = 0xFF6C6980;
    static constexpr QRgb divider = 0x14FFFFFF;

    // QColor(QRgb) drops the alpha; this keeps it.
    static QColor color(QRgb rgba) { return QColor::fromRgba(rgba); }
    // The application font at a pixel size and weight.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

    // Fusion style, the dark palette and a light style sheet; registers the UI resources.
    static void apply(QApplication& app);
    static QPalette palette();
    static QString styleSheet();
};

} // namespace glimmora
