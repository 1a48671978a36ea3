#pragma once

#include "design/qr_matrix.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace glimmora {

// The join link as a QR code on the wall: in the bottom right corner, clear of the hero, or large
// beneath the invitation of a wall guests see before its first photo.
class LiveWallJoinCodePanel {
public:
    // At a 1920-pixel-wide wall: modules of 7 pixels, 24 pixels from the edges.
    static constexpr double module = 7;
    static constexpr double margin = 24;
    static inline const QString line = QStringLiteral("Scan to share your photos");
    // What the wall guests see says before the first photo, at a 1920-pixel-wide wall: the line
    // in the design's name type (in white), and the join code's modules under it.
    static inline const QString invitationLine =
        QStringLiteral("Scan the code to share your photos");
    static constexpr double invitationFontPixels = 56;
    static constexpr double invitationModule = 9;
    static constexpr double invitationGap = 36;

    // The wall the panel is laid on: its size in logical pixels and its device pixel ratio.
    struct Wall {
        QSizeF size;
        double ratio = 1;
        // Guests see the wall and it has no photo yet.
        bool invites = false;
    };
    struct Placement {
        // In device pixels, so that every module covers whole pixels.
        QRect panel;
        QPoint codeTopLeft;
        // 0 while no code is shown.
        int modulePixels = 0;
        int fontPixels = 0;
        QRect line;
    };

    // False when the link is the one already shown.
    bool setLink(const std::optional<QString>& link);
    const std::optional<QString>& link() const { return m_link; }

    // Clear of `hero`, or of a frameless hero while no hero is laid out.
    Placement placement(const Wall& wall, const QRectF& hero) const;
    // The invitation's line box, above a code panel `codePixels` high (0 for none).
    static QRectF invitationTextBox(const Wall& wall, int codePixels);
    void paint(QPainter& painter, const Placement& placement, double ratio);

private:
    Placement invitationPlacement(const Wall& wall) const;

    std::optional<QString> m_link;
    QrMatrix m_matrix;
    // The matrix drawn at the module size of the last frame.
    QImage m_image;
};

} // namespace glimmora
