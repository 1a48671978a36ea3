/*
 * Shows a child widget directly while there is no mask, and otherwise hides it, renders it off
 * screen, cuts it with the mask and paints the result. The LoadedPicture's change signal switches
 * between the two ways. The mask is kept scaled for the last painted size, so repaints at that
 * size need not scale it again.
 */
#include "ui/design_setup/custom_shape_mask.h"

#include "design/shape_mask_picture.h"
#include "ui/kit/loaded_picture.h"

#include <QPainter>

#include <cmath>

namespace glimmora {

CustomShapeMask::CustomShapeMask(const QString& maskPath, QWidget* child, QSize size,
                                 QWidget* parent)
    : QWidget(parent), m_child(child), m_size(size),
      m_mask(new LoadedPicture(&ShapeMaskPicture::decodeAlpha, this)) {
    m_child->setParent(this);
    if (m_size.isValid() && !m_size.isEmpty()) {
        setFixedSize(m_size);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    connect(m_mask, &LoadedPicture::changed, this, [this] {
        // paintEvent() compares sizes only, so a new picture at the same size would otherwise be
        // shown with the old mask.
        m_scaledMask = QImage();
        showMasked(hasMask());
        emit maskChanged();
    });
    connect(m_mask, &LoadedPicture::settled, this, &CustomShapeMask::maskSettled);
    // The child starts out unmasked, and the signals are connected before the load begins so that
    // its result is not missed.
    showMasked(false);
    m_mask->setPath(maskPath);
}

void CustomShapeMask::setMaskPath(const QString& maskPath) {
    m_mask->setPath(maskPath);
}

QString CustomShapeMask::maskPath() const {
    return m_mask->path();
}

bool CustomShapeMask::hasMask() const {
    return !m_mask->image().isNull();
}

QSize CustomShapeMask::sizeHint() const {
    return m_size.isValid() ? m_size : m_child->sizeHint();
}

void CustomShapeMask::showMasked(bool masked) {
    // A masked child is painted here through the mask rather than on screen by itself.
    m_child->setGeometry(rect());
    m_child->setVisible(!masked);
    update();
}

void CustomShapeMask::resizeEvent(QResizeEvent*) {
    m_child->setGeometry(rect());
}

void CustomShapeMask::paintEvent(QPaintEvent*) {
    if (!hasMask() || width() <= 0 || height() <= 0) {
        return;
    }
    const double ratio = devicePixelRatioF();
    // Rounded up to cover a partly used last pixel: 101 wide at a ratio of 1.25 is 126.25, so 127
    // device pixels.
    const QSize deviceSize(static_cast<int>(std::ceil(width() * ratio)),
                           static_cast<int>(std::ceil(height() * ratio)));
    if (m_scaledMask.size() != deviceSize) {
        m_scaledMask = ShapeMaskPicture::scaled(m_mask->image(), deviceSize);
        m_scaledMask.setDevicePixelRatio(ratio);
    }
    QImage picture(deviceSize, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    // render() also draws a hidden child. Leaving out the window background keeps the pixels the
    // child does not paint transparent.
    m_child->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    ShapeMaskPicture::apply(picture, m_scaledMask);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), picture);
}

} // namespace glimmora
