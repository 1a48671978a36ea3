/*
 * Feeds focus and key events to the focus tracker and lets subclasses react. Each handler updates
 * the tracker before calling focusRingChanged, so an override already sees the new ring state.
 */
#include "ui/kit/focus_ring_button.h"

#include <QKeyEvent>

namespace glimmora {

FocusRingButton::FocusRingButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click leaves no focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void FocusRingButton::focusRingChanged() {
    update();
}

void FocusRingButton::activateFromKeyboard() {
    click();
}

void FocusRingButton::focusInEvent(QFocusEvent* event) {
    m_focusTracker.focusIn(event->reason());
    focusRingChanged();
    QAbstractButton::focusInEvent(event);
}

void FocusRingButton::focusOutEvent(QFocusEvent* event) {
    m_focusTracker.focusOut(event->reason());
    focusRingChanged();
    QAbstractButton::focusOutEvent(event);
}

void FocusRingButton::keyPressEvent(QKeyEvent* event) {
    m_focusTracker.keyPressed();
    focusRingChanged();
    // Auto-repeat is left out so that holding the key activates once; the early return keeps the
    // base class from handling the same press.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        activateFromKeyboard();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace glimmora
