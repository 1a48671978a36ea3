#pragma once

#include "design/qr_matrix.h"

#include <QImage>
#include <QWidget>

namespace glimmora {

// A text as a QR code, black on white with a quiet zone. Modules are whole device pixels, as
// many as fit, centred; nothing is smoothed, so readers see sharp edges at any pixel ratio.
class QrCodeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int defaultQuietZoneModules = 4;

    explicit QrCodeView(QWidget* parent = nullptr);

    // An empty text, or one too long for a QR code, shows white only.
    void setText(const QString& text);
    QString text() const { return m_text; }
    // Modules across the code without the quiet zone; 0 when nothing is shown.
    int moduleCount() const { return m_modules.side(); }

    // The code of `text` (UTF-8, error correction M), each module `modulePixels` wide, with
    // `quietZoneModules` white modules around it; a null image when it cannot be encoded.
    static QImage render(const QString& text, int modulePixels,
                         int quietZoneModules = defaultQuietZoneModules);

    QSize sizeHint() const override { return {174, 174}; }
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QrMatrix m_modules;
    QImage m_shown;
};

} // namespace glimmora
