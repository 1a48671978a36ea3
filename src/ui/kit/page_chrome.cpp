/*
 * Builds the shared page parts from plain widgets, each owned by the parent it is given, and
 * colours them through palettes rather than style sheets. titledBarWithBack puts the others
 * together: a bar, a label and a divider go into the page's column, and the control it returns can
 * be passed to escapeGoesBack.
 */
#include "ui/kit/page_chrome.h"

#include "ui/kit/back_button.h"
#include "ui/kit/theme.h"

#include <QBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QWidget>

namespace glimmora {

QWidget* PageChrome::topBar(QWidget* parent, QHBoxLayout** row) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("topBar"));
    bar->setFixedHeight(topBarHeight);
    *row = new QHBoxLayout(bar);
    return bar;
}

QWidget* PageChrome::divider(QWidget* parent) {
    auto* divider = new QWidget(parent);
    divider->setFixedHeight(1);
    // A plain child widget doesn't fill its own background, so without this the Window colour set
    // below would never be drawn.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, Theme::color(Theme::divider));
    divider->setPalette(palette);
    return divider;
}

QLabel* PageChrome::label(const QString& text, const QFont& font, QRgb color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

void PageChrome::setTextColor(QWidget* widget, QRgb color) {
    // Changing a copy of the widget's own palette keeps its other colours; only the role that
    // labels draw text with is replaced.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Theme::color(color));
    widget->setPalette(palette);
}

void PageChrome::escapeGoesBack(QWidget* page, BackButton* back) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    // Only while the keyboard is on this page: screens under it in the stack keep theirs.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // With `back` as the context object the connection ends when the control is destroyed, so the
    // captured pointer isn't used after that.
    QObject::connect(shortcut, &QShortcut::activated, back, [back] {
        if (back->isVisible() && back->isEnabled()) {
            back->click();
        }
    });
}

BackButton* PageChrome::titledBarWithBack(QWidget* page, QVBoxLayout* column,
                                          const QString& title) {
    QHBoxLayout* row = nullptr;
    QWidget* bar = topBar(page, &row);
    // The back control's round hover sits just inside the edge.
    row->setContentsMargins(16, 0, 40, 0);
    row->setSpacing(8);
    auto* back = new BackButton(bar);
    row->addWidget(back);
    row->addWidget(label(title, Theme::font(18, QFont::DemiBold), Theme::textPrimary, bar));
    row->addStretch(1);
    column->addWidget(bar);
    column->addWidget(divider(page));
    return back;
}

} // namespace glimmora
