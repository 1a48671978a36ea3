#pragma once

#include <qnamespace.h>

namespace glimmora {

// Remembers whether a widget's focus came from the keyboard, so a focus ring
// shows for Tab but not for the focus Qt hands out when a window activates.
class KeyboardFocusTracker {
public:
    void focusIn(Qt::FocusReason reason);
    void focusOut(Qt::FocusReason reason);
    // A key pressed while focused means the keyboard is in use.
    void keyPressed() { m_fromKeyboard = true; }
    bool showsRing(bool hasFocus) const { return hasFocus && m_fromKeyboard; }

private:
    bool m_fromKeyboard = false;
};

} // namespace glimmora
