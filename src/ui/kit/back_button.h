#pragma once

#include "ui/kit/focus_ring_button.h"

namespace glimmora {

// The round 40 by 40 back control of a screen's top bar. The owning screen
// connects clicked() to leaving itself.
class BackButton : public FocusRingButton {
    Q_OBJECT

public:
    static constexpr int side = 40;
    static constexpr int glyphSide = 20;

    explicit BackButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace glimmora
