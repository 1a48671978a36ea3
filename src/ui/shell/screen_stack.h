#pragma once

#include <QStackedWidget>

namespace glimmora {

// The navigator: screens are pushed on top and popped back off.
class ScreenStack : public QStackedWidget {
    Q_OBJECT

public:
    explicit ScreenStack(QWidget* parent = nullptr);

    // Takes ownership of screen and shows it on top.
    void push(QWidget* screen);
    // Removes the top screen and shows the one below; keeps the last screen.
    // The removed screen is deleted later, so a screen may ask to be popped
    // from one of its own signals.
    bool pop();
    bool canPop() const;
    // Drops every screen and shows screen alone.
    void replaceAll(QWidget* screen);
    // The screen on top, or nullptr when empty.
    QWidget* top() const;

private:
    void discard(QWidget* screen);
};

} // namespace glimmora
