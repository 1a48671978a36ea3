#include "ui/kit/keyboard_focus_tracker.h"

namespace glimmora {

namespace {

// Focus leaving or returning with the window keeps its earlier origin.
bool followsWindow(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

} // namespace

void KeyboardFocusTracker::focusIn(Qt::FocusReason reason) {
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason) {
        m_fromKeyboard = true;
    } else if (!followsWindow(reason)) {
        m_fromKeyboard = false;
    }
}

void KeyboardFocusTracker::focusOut(Qt::FocusReason reason) {
    if (!followsWindow(reason)) {
        m_fromKeyboard = false;
    }
}

} // namespace glimmora
