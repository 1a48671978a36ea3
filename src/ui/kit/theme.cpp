/*
 * Turns the theme's colour constants into the forms Qt takes: a palette, a style sheet and fonts.
 * apply installs them on the application, in an order where the resources and the font come before
 * whatever draws on them. After that, font derives from the application font, so widgets built
 * later share its family and emoji fallback. The style sheet is a template whose named
 * placeholders are filled from the same constants as the palette.
 */
#include "ui/kit/theme.h"

#include "design/design_fonts.h"
#include "ui/kit/ui_resources.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>
#include <QStyleFactory>

#include <utility>

namespace glimmora {

namespace {

// "#RRGGBB" when opaque, else "rgba(r, g, b, a)", as style sheets read them.
QString cssColor(const QColor& color) {
    // HexRgb leaves out the alpha, so only opaque colours may take the short form. The accent
    // gives "#806BFF", while the border, 0x1EFFFFFF, gives "rgba(255, 255, 255, 30)": the alpha is
    // written on the 0 to 255 scale.
    if (color.alpha() == 255) {
        return color.name(QColor::HexRgb).toUpper();
    }
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace

QFont Theme::font(int pixelSize, QFont::Weight weight) {
    // This is a copy of the application font as it is at the time of the call. A font made before
    // apply has run therefore lacks the interface family, and one already handed out doesn't
    // follow a later change.
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QPalette Theme::palette() {
    QPalette p;
    // Each colour is set for the active, inactive and disabled groups at once, so the disabled
    // exceptions have to come after these calls or they would be overwritten.
    const auto set = [&p](QPalette::ColorRole role, QRgb rgba) {
        p.setColor(QPalette::All, role, color(rgba));
    };
    set(QPalette::Window, background);
    set(QPalette::WindowText, textPrimary);
    set(QPalette::Base, surface);
    set(QPalette::AlternateBase, surfaceHigh);
    set(QPalette::Text, textPrimary);
    set(QPalette::Button, surfaceHigh);
    set(QPalette::ButtonText, textPrimary);
    set(QPalette::BrightText, error);
    set(QPalette::Highlight, accent);
    set(QPalette::HighlightedText, onAccent);
    set(QPalette::ToolTipBase, surfaceHigh);
    set(QPalette::ToolTipText, textPrimary);
    set(QPalette::PlaceholderText, textFaint);
    set(QPalette::Link, accentSoft);
    set(QPalette::LinkVisited, accentSoft);
    set(QPalette::Light, bevelLight);
    set(QPalette::Midlight, bevelMidlight);
    set(QPalette::Mid, bevelMid);
    set(QPalette::Dark, bevelDark);
    set(QPalette::Shadow, shadow);
    // Disabled text of these three roles falls back to the faint colour; the remaining roles look
    // the same whether enabled or not.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, color(textFaint));
    }
    p.setColor(QPalette::Disabled, QPalette::Button, color(surface));
    return p;
}

// Among equally specific rules the later one wins, so moving a block can change the look. The
// combo box's own padding-right of 32px, for instance, must follow the shared field rule with its
// 10px, or text would run under the 30px drop-down. The primary look is chosen by a dynamic
// property named "primary", which is best set before the button is first shown, as Qt doesn't
// restyle a widget when a property changes.
QString Theme::styleSheet() {
    // Kept to widgets that draw themselves from the style; custom widgets paint in code.
    QString sheet = QStringLiteral(R"(
QToolTip {
    color: {textPrimary};
    background-color: {surfaceHigh};
    border: 1px solid {border};
    border-radius: 6px;
    padding: 6px 8px;
}
QScrollArea, QScrollArea > QWidget > QWidget {
    background: transparent;
}
QScrollBar:vertical {
    background: transparent;
    width: 10px;
    margin: 4px 2px 4px 0;
}
QScrollBar:horizontal {
    background: transparent;
    height: 10px;
    margin: 0 4px 2px 4px;
}
QScrollBar::handle:vertical, QScrollBar::handle:horizontal {
    background: {overlay40};
    border-radius: 4px;
    min-height: 32px;
    min-width: 32px;
}
QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover {
    background: {overlay70};
}
QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page {
    background: none;
    width: 0;
    height: 0;
}
QPushButton {
    color: {textPrimary};
    background-color: {overlay12};
    border: 1px solid {border};
    border-radius: 10px;
    padding: 8px 18px;
}
QPushButton:hover {
    background-color: {overlay20};
}
QPushButton:pressed {
    background-color: {overlay28};
}
QPushButton:focus {
    border: 2px solid {accent};
}
QPushButton:disabled {
    color: {textFaint};
    background-color: {overlay6};
}
QPushButton[primary="true"] {
    background-color: {accent};
    border: 1px solid {accent};
    color: {onAccent};
}
QPushButton[primary="true"]:hover {
    background-color: {accentButtonHover};
}
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox {
    color: {textPrimary};
    background-color: {surface};
    border: 1px solid {border};
    border-radius: 8px;
    padding: 6px 10px;
    selection-background-color: {accent};
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus {
    border: 2px solid {accent};
}
QComboBox {
    padding-right: 32px;
}
QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: center right;
    width: 30px;
    border: none;
    background: transparent;
}
QComboBox::down-arrow {
    image: url(:/icons/expand_more.svg);
    width: 18px;
    height: 18px;
}
QComboBox QAbstractItemView {
    color: {textPrimary};
    background-color: {surfaceHigh};
    border: 1px solid {border};
    selection-background-color: {accent};
    selection-color: {onAccent};
    outline: none;
}
)");
    // Each placeholder in the sheet needs a row here; one without a row would stay in the text and
    // spoil its rule. The braces belong to the name, so "{surface}" can't match inside
    // "{surfaceHigh}" and the order of the rows doesn't matter.
    const std::pair<const char*, QColor> colors[] = {
        {"{textPrimary}", color(textPrimary)},
        {"{textFaint}", color(textFaint)},
        {"{surface}", color(surface)},
        {"{surfaceHigh}", color(surfaceHigh)},
        {"{accent}", color(accent)},
        {"{accentButtonHover}", color(accentButtonHover)},
        {"{onAccent}", color(onAccent)},
        {"{border}", color(border)},
        {"{overlay6}", overlay(6)},
        {"{overlay12}", overlay(12)},
        {"{overlay20}", overlay(20)},
        {"{overlay28}", overlay(28)},
        {"{overlay40}", overlay(40)},
        {"{overlay70}", overlay(70)},
    };
    // Every occurrence of a name is replaced, and the sheet's ordinary braces stay, since none of
    // them encloses just a bare name.
    for (const auto& [name, value] : colors) {
        sheet.replace(QLatin1String(name), cssColor(value));
    }
    return sheet;
}

QString Theme::interfaceFamily() {
    // The bundled fonts are registered before the choice, because the fallback family is returned
    // without being looked up.
    DesignFonts::registerBundled();
    const QString shipped = QStringLiteral("Roboto");
    const QString windows = QStringLiteral("Segoe UI");
    return QFontDatabase::hasFamily(windows) ? windows : shipped;
}

void Theme::apply(QApplication& app) {
    // Done first because the style sheet set at the end refers to an icon by its resource path.
    initUiResources();
    // The application takes ownership of the style object.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(palette());
    // Starting from the present application font keeps its other attributes; size, style hint and
    // families are what change.
    QFont base = app.font();
    base.setPixelSize(14);
    base.setStyleHint(QFont::SansSerif);
    // Event and guest names may hold emoji; every font of the screens derives from this one.
    base.setFamilies(DesignFonts::familiesWithEmoji(interfaceFamily()));
    app.setFont(base);
    app.setStyleSheet(styleSheet());
}

} // namespace glimmora
