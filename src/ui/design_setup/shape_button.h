#pragma once

#include "event/photo_shape.h"
#include "ui/kit/focus_ring_button.h"

namespace glimmora {

// One photo shape to choose, highlighted while it is the design's shape.
class ShapeButton : public FocusRingButton {
    Q_OBJECT

public:
    ShapeButton(const QString& label, PhotoShape shape, QWidget* parent = nullptr);

    PhotoShape shape() const { return m_shape; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PhotoShape m_shape;
    bool m_selected = false;
};

} // namespace glimmora
