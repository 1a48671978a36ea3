/*
 * Fits a photo and two texts into whatever size the widget is given. Inputs, a new photo and
 * resizes all go through relayout(), which computes the geometry, moves the photo and has the
 * overlay repaint the texts. The size hint uses the same computation without a width limit.
 */
#include "ui/design_setup/preview_photo_text_layout.h"

#include "ui/design_setup/painted_layer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace glimmora {

namespace {

// The height is measured at the width the text really gets: a text 500 wide with 320 available is
// measured at 320.
QSizeF textSize(const DesignerCanvasComposition::Text& text, double availableWidth) {
    const double natural = DesignTextPainter::naturalWidth(text.text, text.style);
    const double width = std::min(natural, availableWidth);
    return {width, DesignTextPainter::height(text.text, text.style, width)};
}

} // namespace

PreviewPhotoTextLayout::PreviewPhotoTextLayout(QWidget* parent)
    : QWidget(parent), m_overlay(new PaintedLayer(this)) {
    m_overlay->setPainter([this](QPainter& painter) { paintTexts(painter); });
}

void PreviewPhotoTextLayout::setInputs(const Inputs& inputs) {
    m_inputs = inputs;
    relayout();
    // relayout() only works within the current size. This tells a surrounding layout that the size
    // hint may have changed.
    updateGeometry();
}

void PreviewPhotoTextLayout::setPhoto(QWidget* photo) {
    m_photo = photo;
    if (m_photo) {
        m_photo->setParent(this);
        m_photo->show();
        // The newly adopted photo would otherwise cover the overlay and its texts.
        m_overlay->raise();
    }
    relayout();
}

QWidget* PreviewPhotoTextLayout::photo() const {
    return m_photo && m_photo->parentWidget() == this ? m_photo.data() : nullptr;
}

QSize PreviewPhotoTextLayout::sizeHint() const {
    // Measured as if width were unlimited, so the hint gives the texts their natural widths and
    // does not depend on the widget's current size.
    const auto geometry = PreviewPhotoTextGeometry::compute(geometryInput(QWIDGETSIZE_MAX),
                                                            QRectF(0, 0, QWIDGETSIZE_MAX, 0));
    return geometry.content.toSize();
}

void PreviewPhotoTextLayout::resizeEvent(QResizeEvent*) {
    relayout();
}

PreviewPhotoTextGeometry::Input PreviewPhotoTextLayout::geometryInput(double availableWidth) const {
    PreviewPhotoTextGeometry::Input input;
    input.photoExtent = m_inputs.photoExtent;
    input.scale = m_inputs.scale;
    input.nameSize = textSize(m_inputs.name, availableWidth);
    input.messageSize = textSize(m_inputs.message, availableWidth);
    input.nameYAdjustment = m_inputs.nameYAdjustment;
    input.messageYAdjustment = m_inputs.messageYAdjustment;
    return input;
}

void PreviewPhotoTextLayout::relayout() {
    m_geometry = PreviewPhotoTextGeometry::compute(geometryInput(width()), QRectF(rect()));
    m_overlay->setGeometry(rect());
    if (QWidget* shown = photo()) {
        // On whole pixels, so the photo's edge stays sharp.
        const QRectF photo = m_geometry.photo;
        shown->setGeometry(static_cast<int>(std::round(photo.left())),
                           static_cast<int>(std::round(photo.top())),
                           static_cast<int>(std::round(photo.width())),
                           static_cast<int>(std::round(photo.height())));
    }
    m_overlay->update();
}

void PreviewPhotoTextLayout::paintTexts(QPainter& painter) {
    // Text boxes follow the rounded photo so texts stay centred under it.
    const QRectF photo = this->photo() ? QRectF(this->photo()->geometry()) : m_geometry.photo;
    // How far rounding moved the photo. If its top went from 10.6 to 11, both texts move down 0.4
    // and keep their distance. Without a photo the shift is 0.
    const double shift = photo.top() - m_geometry.photo.top();
    const auto paint = [&](const Text& text, const QRectF& box) {
        DesignTextPainter::paint(painter, text.text, text.style,
                                 QPointF(box.left(), box.top() + shift), box.width());
    };
    paint(m_inputs.name, m_geometry.name);
    paint(m_inputs.message, m_geometry.message);
}

} // namespace glimmora
