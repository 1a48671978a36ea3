#pragma once

#include <QFont>
#include <QRgb>
#include <QString>

class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QWidget;

namespace glimmora {

class BackButton;

// The parts every operator page is built from: the top bar with its row, the divider under it,
// and labels in the theme's text colours.
class PageChrome {
public:
    static constexpr int topBarHeight = 64;

    // A bar named "topBar" of the fixed height, with the row its content goes into.
    static QWidget* topBar(QWidget* parent, QHBoxLayout** row);
    // A top bar with the shared back control and the screen's title, the divider under it, at
    // the top of `column`. Gives the back control.
    static BackButton* titledBarWithBack(QWidget* page, QVBoxLayout* column, const QString& title);
    // Escape anywhere on the page presses its back control, when that can be pressed. For pages
    // whose widgets give Escape no meaning of their own.
    static void escapeGoesBack(QWidget* page, BackButton* back);
    // The one-pixel line in the theme's divider colour.
    static QWidget* divider(QWidget* parent);
    // A label in `font` and one of the theme's colours.
    static QLabel* label(const QString& text, const QFont& font, QRgb color, QWidget* parent);
    // Paints the widget's text in one of the theme's colours.
    static void setTextColor(QWidget* widget, QRgb color);
};

} // namespace glimmora
