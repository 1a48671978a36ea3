#pragma once

#include "ui/kit/keyboard_focus_tracker.h"

#include <QAbstractButton>

namespace glimmora {

// A button for the operator screens' own painted controls (the back control, the start cards):
// a pointing-hand cursor, focus by Tab only, a focus ring only while the focus came from the
// keyboard, and Return or Enter activating it as Space does.
class FocusRingButton : public QAbstractButton {
    Q_OBJECT

public:
    // True while focus came from the keyboard and the ring is drawn.
    bool showsFocusRing() const { return m_focusTracker.showsRing(hasFocus()); }

protected:
    explicit FocusRingButton(QWidget* parent = nullptr);

    // The ring may have appeared or gone; repaints by default.
    virtual void focusRingChanged();
    // Return or Enter was pressed; clicks by default.
    virtual void activateFromKeyboard();

    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    KeyboardFocusTracker m_focusTracker;
};

} // namespace glimmora
