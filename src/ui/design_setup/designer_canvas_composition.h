#pragma once

#include "design/design_geometry.h"
#include "design/design_text_painter.h"
#include "design/designer_canvas_geometry.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace glimmora {

class LoadedPicture;
class PaintedLayer;

// A photo, the frame picture over it and the name and message below it, laid out on a canvas
// of the frame's proportions at the scale the photo extent gives. Nothing is clipped to the
// canvas: the widget reaches as far as the texts do, and canvasRect() says where the canvas
// lies within it.
class DesignerCanvasComposition : public QWidget {
    Q_OBJECT

public:
    struct Text {
        QString text;
        DesignTextPainter::Style style;
    };
    struct Inputs {
        QSizeF frameSize;
        QSizeF referenceSize{design::referenceShapeSize, design::referenceShapeSize};
        double photoExtent = design::previewPhotoExtent;
        QString framePath;
        Text name;
        Text message;
        // Carried for the design record; both texts go below the photo whatever they hold.
        QString namePosition;
        QString messagePosition;
        double nameYAdjustment = 0;
        double messageYAdjustment = 0;
    };

    explicit DesignerCanvasComposition(QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }
    // Shows `photo` in the photo square, under the frame; the caller keeps it alive.
    void setPhoto(QWidget* photo);
    // The photo while it is shown here; null once another owner has taken it.
    QWidget* photo() const;

    const DesignerCanvasGeometry& canvasGeometry() const { return m_geometry; }
    QRectF canvasRect() const;
    bool hasFramePicture() const;

    QSize sizeHint() const override;

signals:
    // The widget's size or the canvas's place in it changed.
    void extentChanged();

private:
    void relayout();
    void paintOverlay(QPainter& painter);
    double textHeight(const Text& text) const;

    Inputs m_inputs;
    DesignerCanvasGeometry m_geometry;
    QPointF m_origin; // the canvas's top-left corner in this widget
    QPointer<QWidget> m_photo;
    LoadedPicture* m_frame;
    QPixmap m_shownFrame;
    PaintedLayer* m_overlay;
};

} // namespace glimmora
