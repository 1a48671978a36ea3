#pragma once

#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>

namespace glimmora {

// A text as the modules of a QR code (UTF-8 in byte mode, error correction M), without pixels or
// widgets, so that any screen or window can draw it at the size it needs.
class QrMatrix {
public:
    static constexpr int quietZoneModules = 4;

    // Empty when the text is empty or too long for a QR code.
    static QrMatrix encode(const QString& text);

    bool isNull() const { return m_side == 0; }
    // Modules across, without the quiet zone.
    int side() const { return m_side; }
    bool isDark(int x, int y) const { return m_dark[y * m_side + x]; }

    // The code with `quietZone` light modules around it, each module `modulePixels` square; a
    // null image when the matrix is empty. Nothing is smoothed: readers need sharp edges.
    QImage image(int modulePixels, int quietZone, QRgb dark, QRgb light) const;

private:
    int m_side = 0;
    QList<bool> m_dark;
};

} // namespace glimmora
