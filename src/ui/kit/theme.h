#pragma once

#include <QColor>
#include <QFont>

class QApplication;

namespace glimmora {

// The dark operator look: every colour of the screens, type and the application-wide style.
// Widgets take their colours from here and nowhere else.
class Theme {
public:
    // Colours as 0xAARRGGBB.
    static constexpr QRgb background = 0xFF0B0E14;
    static constexpr QRgb surface = 0xFF131722;
    static constexpr QRgb surfaceHigh = 0xFF1B2030;
    static constexpr QRgb accent = 0xFF806BFF;
    static constexpr QRgb accentSoft = 0xFFB9ADFF;
    // The primary card and the primary button under the pointer.
    static constexpr QRgb accentCardHover = 0xFF9788FF;
    static constexpr QRgb accentButtonHover = 0xFF8F7CFF;
    // The accent laid thinly over a surface, as behind a secondary card's icon.
    static constexpr QRgb accentTint = 0x34806BFF;
    // Text and icons on the accent.
    static constexpr QRgb onAccent = 0xFFFFFFFF;
    static constexpr QRgb error = 0xFFFF7086;
    static constexpr QRgb live = 0xFF62E6B5;
    static constexpr QRgb paused = 0xFFFFB65C;
    static constexpr QRgb closed = 0xFF8C90A3;
    static constexpr QRgb textPrimary = 0xFFF5F3FF;
    static constexpr QRgb textMuted = 0xFFABA7BF;
    static constexpr QRgb textFaint = 0xFF6C6980;
    static constexpr QRgb divider = 0x14FFFFFF;
    // The outline of fields, buttons, tooltips and dialogs.
    static constexpr QRgb border = 0x1EFFFFFF;
    // The style's bevel shades, darkest last.
    static constexpr QRgb bevelLight = 0xFF2A3044;
    static constexpr QRgb bevelMidlight = 0xFF222838;
    static constexpr QRgb bevelMid = 0xFF1A1F2C;
    static constexpr QRgb bevelDark = 0xFF07090E;
    static constexpr QRgb shadow = 0xFF000000;
    // Behind the live wall on the venue screen.
    static constexpr QRgb liveWallBackground = 0xFF000000;
    // The live preview: the stand-in photo and its icon, the box without a background
    // picture, the dimming over it and the busy indicator.
    static constexpr QRgb previewPlaceholder = 0xFF616161;
    static constexpr QRgb previewPlaceholderIcon = 0xFFFFFFFF;
    static constexpr QRgb previewFallbackFill = 0xFF252936;
    static constexpr QRgb previewDimming = 0x26000000;
    static constexpr QRgb previewProgress = 0xFFF5F3FF;
    // The dashboard's filled buttons besides the accent, and the ink on the amber one, where
    // white would not read.
    static constexpr QRgb success = 0xFF42C993;
    static constexpr QRgb warning = 0xFFFFB65C;
    static constexpr QRgb danger = 0xFFFF647C;
    static constexpr QRgb onWarning = 0xFF2B1B06;
    // QR codes are black on white whatever the theme, so that every reader takes them.
    static constexpr QRgb qrDark = 0xFF000000;
    static constexpr QRgb qrLight = 0xFFFFFFFF;
    // Notices over the bottom of a screen.
    static constexpr QRgb noticeInfo = 0xF2262B3C;
    static constexpr QRgb noticeError = 0xF2C9334B;
    // Over the window under an open dialog.
    static constexpr QRgb dialogDimming = 0x8C05070B;

    // QColor(QRgb) drops the alpha; this keeps it.
    static QColor color(QRgb rgba) { return QColor::fromRgba(rgba); }
    // White at `alpha`: the washes and outlines that lighten a dark surface (hover, press,
    // outlines) and the white of text on the accent.
    static QColor overlay(int alpha) { return QColor(255, 255, 255, alpha); }
    // The application font at a pixel size and weight.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
    // The screens' family: "Segoe UI" where the system has it, else the plain sans the program
    // ships ("Roboto"). Never left to the text engine, whose stand-in for a missing family may
    // be a display font of the design bundle, or no font at all (the offscreen platform).
    static QString interfaceFamily();

    // Fusion style, the dark palette, the interface font and a light style sheet; registers the
    // UI resources and the bundled fonts.
    static void apply(QApplication& app);
    static QPalette palette();
    static QString styleSheet();
};

} // namespace glimmora
