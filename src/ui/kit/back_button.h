#pragma once

#include "ui/kit/keyboard_focus_tracker.h"

#include <QAbstractButton>

namespace glimmora {

// The round 40 by 40 back control of a screen's top bar. The owning screen
// connects clicked() to leaving itself.
class BackButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int side = 40;
    static constexpr int glyphSide = 20;

    explicit BackButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // True while focus came from the keyboard and the ring is drawn.
    bool showsFocusRing() const { return focusTracker.showsRing(hasFocus()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    KeyboardFocusTracker focusTracker;
};

} // namespace glimmora
