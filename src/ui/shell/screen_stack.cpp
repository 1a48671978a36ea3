/*
 * Keeps the screens in a stacked widget whose highest index is the current screen. Pushing appends
 * and shows a screen, popping discards the last one and shows its neighbour below, and replacing
 * everything empties the stack first. Screens dropped on the way are deleted only later, from the
 * event loop.
 */
#include "ui/shell/screen_stack.h"

namespace glimmora {

ScreenStack::ScreenStack(QWidget* parent) : QStackedWidget(parent) {}

void ScreenStack::push(QWidget* screen) {
    if (screen == nullptr) {
        return;
    }
    addWidget(screen);
    setCurrentWidget(screen);
    screen->setFocus();
}

bool ScreenStack::pop() {
    if (!canPop()) {
        return false;
    }
    QWidget* screen = top();
    discard(screen);
    QWidget* below = top();
    setCurrentWidget(below);
    below->setFocus();
    return true;
}

bool ScreenStack::canPop() const {
    return count() > 1;
}

void ScreenStack::replaceAll(QWidget* screen) {
    while (QWidget* old = top()) {
        if (old == screen) {
            // The screen to show may already be in the stack; it is taken out undeleted so that
            // push() can add it again.
            removeWidget(old);
        } else {
            discard(old);
        }
    }
    push(screen);
}

QWidget* ScreenStack::top() const {
    return count() > 0 ? widget(count() - 1) : nullptr;
}

void ScreenStack::discard(QWidget* screen) {
    removeWidget(screen);
    screen->hide();
    // The screen may still be inside one of its own signal emissions.
    screen->deleteLater();
}

} // namespace glimmora
