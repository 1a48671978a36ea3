#pragma once

#include "design/preview_photo_text_geometry.h"
#include "ui/design_setup/designer_canvas_composition.h"

#include <QPointer>
#include <QWidget>

namespace glimmora {

class PaintedLayer;

// The frameless arrangement of the live preview: the photo with the name and the message
// stacked below it, centred in the widget. Each text is as wide as it needs, up to the width
// of the widget; the Y adjustments move where a text is painted, not what follows it.
class PreviewPhotoTextLayout : public QWidget {
public:
    using Text = DesignerCanvasComposition::Text;
    struct Inputs {
        double photoExtent = design::previewPhotoExtent;
        Text name;
        Text message;
        double scale = 1;
        double nameYAdjustment = 0;
        double messageYAdjustment = 0;
    };

    explicit PreviewPhotoTextLayout(QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }
    // Shows `photo` at the top of the stack; the caller keeps it alive.
    void setPhoto(QWidget* photo);
    // The photo while it is shown here; null once another owner has taken it.
    QWidget* photo() const;

    const PreviewPhotoTextGeometry& stackGeometry() const { return m_geometry; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    PreviewPhotoTextGeometry::Input geometryInput(double availableWidth) const;
    void paintTexts(QPainter& painter);

    Inputs m_inputs;
    PreviewPhotoTextGeometry m_geometry;
    QPointer<QWidget> m_photo;
    PaintedLayer* m_overlay;
};

} // namespace glimmora
