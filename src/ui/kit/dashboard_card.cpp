/*
 * Lays out a titled panel in child widgets and paints only the glow, fill and border behind them.
 * The hover and highlight flags drive the look: the colour methods read them at paint time, so a
 * change needs just a repaint, except that the icon is a pixmap tinted in advance and is rebuilt
 * when the highlight changes. The badge and the action share one replacement routine, which frees
 * the old widget and puts the new one into the title row.
 */
#include "ui/kit/dashboard_card.h"

#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace glimmora {

namespace {

constexpr int iconSide = 20;

} // namespace

DashboardCard::DashboardCard(const QString& title, const QString& iconName, QWidget* parent)
    : QFrame(parent), m_iconName(iconName), m_icon(new QLabel(this)), m_title(new QLabel(this)),
      m_titleRow(new QHBoxLayout), m_content(new QVBoxLayout) {
    setAttribute(Qt::WA_Hover);
    setFrameShape(QFrame::NoFrame);

    m_icon->setFixedSize(iconSide, iconSide);
    updateIcon();
    m_title->setText(title);
    m_title->setFont(Theme::font(16, QFont::Bold));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, Theme::color(Theme::textPrimary));
    m_title->setPalette(titlePalette);
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);

    // Icon, title, [badge], stretch, [action].
    m_titleRow->setContentsMargins(0, 0, 0, 0);
    m_titleRow->setSpacing(10);
    m_titleRow->addWidget(m_icon);
    m_titleRow->addWidget(m_title);
    m_titleRow->addStretch(1);

    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(12);

    auto* column = new QVBoxLayout(this);
    // With a glow margin of 6 and a padding of 20 this is 26 px at the sides and bottom, and 22 px
    // at the top.
    const int margin = glowMargin + padding;
    column->setContentsMargins(margin, margin - 4, margin, margin);
    column->setSpacing(16);
    column->addLayout(m_titleRow);
    column->addLayout(m_content, 1);
}

void DashboardCard::setTitle(const QString& title) {
    m_title->setText(title);
}

QString DashboardCard::title() const {
    return m_title->text();
}

void DashboardCard::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted) {
        return;
    }
    m_highlighted = highlighted;
    updateIcon();
    update();
}

// The comparison comes first because passing the current widget again would otherwise delete it
// and then insert a dangling pointer. The slot is a QPointer, so a widget destroyed elsewhere
// reads as null here and is not deleted twice.
void DashboardCard::replace(QPointer<QWidget>& slot, QWidget* widget, bool besideTitle) {
    if (slot == widget) {
        return;
    }
    if (slot) {
        m_titleRow->removeWidget(slot);
        delete slot.data();
    }
    slot = widget;
    if (widget) {
        widget->setParent(this);
        // Right after the title, or at the very end after the stretch.
        const int index = besideTitle ? m_titleRow->indexOf(m_title) + 1 : -1;
        m_titleRow->insertWidget(index, widget, 0, Qt::AlignVCenter);
        // A child given to a parent that is already visible stays hidden until it is shown.
        widget->show();
    }
}

void DashboardCard::setBadge(QWidget* badge) {
    replace(m_badge, badge, true);
}

void DashboardCard::setAction(QWidget* action) {
    replace(m_action, action, false);
}

void DashboardCard::updateIcon() {
    const QColor ink = Theme::color(m_highlighted ? Theme::accentSoft : Theme::textMuted);
    m_icon->setPixmap(TintedIcon::pixmap(m_iconName, iconSide, ink, devicePixelRatioF()));
}

QColor DashboardCard::fillColor() const {
    return Theme::color(m_hovered ? Theme::surfaceHigh : Theme::surface);
}

QColor DashboardCard::borderColor() const {
    // The highlight wins over hover here, while the fill still follows hover on a highlighted
    // card.
    if (m_highlighted) {
        return Theme::color(Theme::accent);
    }
    return Theme::overlay(m_hovered ? 40 : 22);
}

void DashboardCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(glowMargin, glowMargin, -glowMargin, -glowMargin);
    if (m_highlighted) {
        // A soft glow: rings of the accent fading outwards.
        p.setBrush(Qt::NoBrush);
        for (int i = glowMargin; i >= 1; --i) {
            QColor glow = Theme::color(Theme::accent);
            // With a glow margin of 6 the alpha rises from 4 on the outermost ring (46 * 1 / 6 /
            // 2, rounded) to 23 on the innermost.
            glow.setAlpha(qRound(46.0 * (glowMargin - i + 1) / glowMargin / 2));
            p.setPen(QPen(glow, 2));
            const QRectF ring = body.adjusted(-i + 0.5, -i + 0.5, i - 0.5, i - 0.5);
            p.drawRoundedRect(ring, cornerRadius + i, cornerRadius + i);
        }
    }
    p.setBrush(fillColor());
    p.setPen(QPen(borderColor(), m_highlighted ? 1.5 : 1));
    // Half the pen width, so the stroke stays inside the body and a highlighted card does not look
    // larger.
    const qreal inset = m_highlighted ? 0.75 : 0.5;
    p.drawRoundedRect(body.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
}

void DashboardCard::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QFrame::enterEvent(event);
}

void DashboardCard::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QFrame::leaveEvent(event);
}

void DashboardCard::showEvent(QShowEvent* event) {
    // The screen, and so the pixel ratio, is known once shown.
    updateIcon();
    QFrame::showEvent(event);
}

} // namespace glimmora
