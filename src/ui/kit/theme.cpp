#include "ui/kit/theme.h"

#include "ui/kit/ui_resources.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace glimmora {

QFont Theme::font(int pixelSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QPalette Theme::palette() {
    QPalette p;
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
    set(QPalette::HighlightedText, 0xFFFFFFFF);
    set(QPalette::ToolTipBase, surfaceHigh);
    set(QPalette::ToolTipText, textPrimary);
    set(QPalette::PlaceholderText, textFaint);
    set(QPalette::Link, accentSoft);
    set(QPalette::LinkVisited, accentSoft);
    set(QPalette::Light, 0xFF2A3044);
    set(QPalette::Midlight, 0xFF222838);
    set(QPalette::Mid, 0xFF1A1F2C);
    set(QPalette::Dark, 0xFF07090E);
    set(QPalette::Shadow, 0xFF000000);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, color(textFaint));
    }
    p.setColor(QPalette::Disabled, QPalette::Button, color(surface));
    return p;
}

QString Theme::styleSheet() {
    // Kept to widgets that draw themselves from the style; custom widgets paint in code.
    return QStringLiteral(R"(
QToolTip {
    color: #F5F3FF;
    background-color: #1B2030;
    border: 1px solid rgba(255, 255, 255, 30);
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
    background: rgba(255, 255, 255, 40);
    border-radius: 4px;
    min-height: 32px;
    min-width: 32px;
}
QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover {
    background: rgba(255, 255, 255, 70);
}
QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page {
    background: none;
    width: 0;
    height: 0;
}
QPushButton {
    color: #F5F3FF;
    background-color: rgba(255, 255, 255, 12);
    border: 1px solid rgba(255, 255, 255, 30);
    border-radius: 10px;
    padding: 8px 18px;
}
QPushButton:hover {
    background-color: rgba(255, 255, 255, 20);
}
QPushButton:pressed {
    background-color: rgba(255, 255, 255, 28);
}
QPushButton:focus {
    border: 2px solid #806BFF;
}
QPushButton:disabled {
    color: #6C6980;
    background-color: rgba(255, 255, 255, 6);
}
QPushButton[primary="true"] {
    background-color: #806BFF;
    border: 1px solid #806BFF;
    color: #FFFFFF;
}
QPushButton[primary="true"]:hover {
    background-color: #8F7CFF;
}
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox {
    color: #F5F3FF;
    background-color: #131722;
    border: 1px solid rgba(255, 255, 255, 30);
    border-radius: 8px;
    padding: 6px 10px;
    selection-background-color: #806BFF;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus {
    border: 2px solid #806BFF;
}
)");
}

void Theme::apply(QApplication& app) {
    initUiResources();
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(palette());
    QFont base = app.font();
    base.setPixelSize(14);
    app.setFont(base);
    app.setStyleSheet(styleSheet());
}

} // namespace glimmora
