/*
 * Draws one selectable frame button by hand: the box, the asset fitted inside it, the check mark
 * and the label. A LoadedPicture reads the asset from the Qt resources with the decode function
 * given in the constructor, and its change signal repaints the button; while there is no image the
 * box stays empty. Selection is plain state that changes through setSelected() alone.
 */
#include "ui/design_setup/built_in_frame_thumbnail.h"

#include "ui/kit/loaded_picture.h"
#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"
#include "ui/kit/ui_resources.h"

#include <QImageReader>
#include <QPainter>

namespace glimmora {

BuiltInFrameThumbnail::BuiltInFrameThumbnail(const QString& assetKey, int number, QWidget* parent)
    : FocusRingButton(parent), m_assetKey(assetKey), m_number(number),
      m_picture(new LoadedPicture(
          [](const QString& path) {
              QImageReader reader(path);
              const QSize full = reader.size();
              // A thumbnail needs a few hundred pixels, not the frame's full canvas.
              if (full.isValid()) {
                  // The scaled size has to be set before read(). A frame of 3600 by 1800 is read
                  // as 360 by 180; a format that cannot tell its size beforehand is read in full.
                  reader.setScaledSize(full.scaled(QSize(360, 360), Qt::KeepAspectRatio));
              }
              return reader.read();
          },
          this)) {
    initUiResources();
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Frame %1").arg(number));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The 28 pixels under the box hold the label: a gap of 4, a text line of 22 and 2 to spare.
    setFixedHeight(boxHeight + 28);
    connect(m_picture, &LoadedPicture::changed, this, qOverload<>(&QWidget::update));
    m_picture->setPath(QStringLiteral(":/") + assetKey);
}

void BuiltInFrameThumbnail::setSelected(bool selected) {
    m_selected = selected;
    update();
}

void BuiltInFrameThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The inset of 1 leaves room for the outer half of the 2 pixel border, which would otherwise
    // be cut off at the widget's edge.
    const QRectF box(1, 1, width() - 2, boxHeight - 2);
    painter.setBrush(Theme::color(Theme::surfaceHigh));
    QRgb border = m_selected ? Theme::accent : Theme::border;
    // Focus takes over the border colour even from a selected frame, which still shows its check
    // mark.
    if (showsFocusRing()) {
        border = Theme::accentSoft;
    }
    painter.setPen(QPen(Theme::color(border), m_selected || showsFocusRing() ? 2 : 1));
    painter.drawRoundedRect(box, 12, 12);
    const QImage& image = m_picture->image();
    if (!image.isNull()) {
        // This keeps at least 8 pixels free on each side: a button 140 wide has a box of 138 by
        // 110, so a 2:1 frame is drawn 122 by 61.
        const QSizeF shown =
            QSizeF(image.size()).scaled(box.size() - QSizeF(16, 16), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(box.center().x() - shown.width() / 2,
                                 box.center().y() - shown.height() / 2, shown.width(),
                                 shown.height()),
                          image);
    }
    if (m_selected) {
        const QRectF mark(box.right() - 28, box.top() + 6, 22, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(Theme::accent));
        painter.drawEllipse(mark);
        QPen tick(Theme::color(Theme::onAccent), 2.2);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter.setPen(tick);
        painter.drawPolyline(QPolygonF{mark.topLeft() + QPointF(6, 11.5),
                                       mark.topLeft() + QPointF(9.5, 15),
                                       mark.topLeft() + QPointF(16, 8)});
    }
    painter.setFont(Theme::font(12, QFont::DemiBold));
    painter.setPen(Theme::color(m_selected ? Theme::textPrimary : Theme::textMuted));
    painter.drawText(QRectF(0, boxHeight + 4, width(), 22), Qt::AlignCenter,
                     QStringLiteral("Frame %1").arg(m_number));
}

} // namespace glimmora
