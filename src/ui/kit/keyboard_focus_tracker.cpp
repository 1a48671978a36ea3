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
        reason == Qt::ShortcutFocusReason)
        fromKeyboard = true;
    else if (!followsWindow(reason))
        fromKeyboard = false;
}

void KeyboardFocusTracker::focusOut(Qt::FocusReason reason) {
    if (!followsWindow(reason))
        fromKeyboard = false;
}

} // namespace glimmora
