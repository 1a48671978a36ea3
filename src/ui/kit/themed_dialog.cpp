/*
 * A dialog builds its content by calling makeTitledColumn first and passing the column it gets to
 * addBodyText and addButtonRow. Showing it remembers the focused widget and lays a dimming child
 * over the parent's window; hiding it undoes both, so it can be shown again. Both widgets are held
 * by guarded pointers, as they may be destroyed with their window while the dialog is open.
 */
#include "ui/kit/themed_dialog.h"

#include "ui/kit/page_chrome.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace glimmora {

ThemedDialog::ThemedDialog(QWidget* parent) : QDialog(parent) {
    // The card is the whole dialog: the corners outside it stay see-through.
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

QVBoxLayout* ThemedDialog::makeTitledColumn(const QString& title, int spacing, int headingSize) {
    setWindowTitle(title);
    setModal(true);
    // This becomes the dialog's own layout, and a widget can have only one, so call this method
    // once per dialog.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 26, 28, 24);
    column->setSpacing(spacing);
    column->addWidget(
        PageChrome::label(title, Theme::font(headingSize, QFont::Bold), Theme::textPrimary, this));
    return column;
}

QLabel* ThemedDialog::addBodyText(QVBoxLayout* column, const QString& text) {
    auto* body = PageChrome::label(text, Theme::font(14), Theme::textMuted, this);
    body->setWordWrap(true);
    column->addWidget(body);
    return body;
}

void ThemedDialog::addButtonRow(QVBoxLayout* column, std::initializer_list<QWidget*> buttons) {
    column->addSpacing(8);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addStretch(1);
    for (QWidget* button : buttons) {
        row->addWidget(button);
    }
    // The row is created without a parent; adding it here gives it to the column and makes its
    // buttons children of the dialog.
    column->addLayout(row);
}

void ThemedDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Without a compositor (an X server alone, a remote desktop) the see-through corners come
    // out black; the mask keeps them out of the window whatever draws it.
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // A mask is a fixed shape, so it is rebuilt on each resize; a stale one would cut off a dialog
    // that has grown.
    setMask(QRegion(card.toFillPolygon().toPolygon()));
}

void ThemedDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A widget already remembered is kept if another show event comes before the dialog is hidden.
    if (!m_returnFocus) {
        m_returnFocus = QApplication::focusWidget();
    }
    // The whole window is dimmed even when the parent is a widget deep inside it; a dialog without
    // a parent dims nothing.
    QWidget* under = parentWidget() ? parentWidget()->window() : nullptr;
    if (under && !m_dimming) {
        m_dimming = new QWidget(under);
        m_dimming->setObjectName(QStringLiteral("dialogDimming"));
        // A plain QWidget needs this attribute to draw a background given by a style sheet.
        m_dimming->setAttribute(Qt::WA_StyledBackground);
        m_dimming->setStyleSheet(
            QStringLiteral("#dialogDimming { background: %1; }")
                .arg(Theme::color(Theme::dialogDimming).name(QColor::HexArgb)));
        m_dimming->setGeometry(under->rect());
        m_dimming->show();
        m_dimming->raise();
    }
}

void ThemedDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // The guarded pointer turns null here, so the next show makes a new dimming. Deleting null,
    // when there was no parent, does nothing.
    delete m_dimming;
    // Without a window manager nothing gives the keyboard back to the window under the dialog.
    if (QWidget* previous = m_returnFocus; previous && previous->isVisible()) {
        // The window is activated first, because focus set in an inactive window takes effect only
        // once that window becomes active.
        previous->window()->activateWindow();
        previous->setFocus(Qt::OtherFocusReason);
    }
    m_returnFocus.clear();
}

void ThemedDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::color(Theme::border), 1));
    p.setBrush(Theme::color(Theme::surface));
    // A one-pixel pen is centred on its path, so the half-pixel inset puts the line on whole
    // pixels: at a width of 400 the path runs from 0.5 to 399.5 and the border stays inside the
    // dialog.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

} // namespace glimmora
