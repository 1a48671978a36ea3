#pragma once

#include "ui/kit/focus_ring_button.h"

namespace glimmora {

// One photo shape to choose, highlighted while it is the design's shape.
class ShapeButton : public FocusRingButton {
    Q_OBJECT

public:
    ShapeButton(const QString& label, const QString& value, QWidget* parent = nullptr);

    const QString& value() const { return m_value; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_value;
    bool m_selected = false;
};

} // namespace glimmora
