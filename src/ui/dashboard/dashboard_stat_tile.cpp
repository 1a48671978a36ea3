/*
 * Paints a dashboard figure with its icon, label and an optional note beside the number. A new
 * value is stored at once and restarts an animation that drives only the number's opacity; each
 * step repaints the tile.
 */
#include "ui/dashboard/dashboard_stat_tile.h"

#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace glimmora {

DashboardStatTile::DashboardStatTile(const QString& label, const QString& iconName, QWidget* parent)
    : QWidget(parent), m_label(label), m_iconName(iconName), m_fade(new QVariantAnimation(this)) {
    setMinimumHeight(96);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fade->setDuration(fadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
}

void DashboardStatTile::setValue(int value) {
    // Repeated updates with the same number return here, so the figure does not flicker on each
    // one.
    if (value == m_value) {
        return;
    }
    m_value = value;
    // Starting an animation that is already running does nothing, so it is stopped first to fade
    // the new number in from zero.
    m_fade->stop();
    m_fade->start();
}

void DashboardStatTile::setNote(const QString& note) {
    if (note != m_note) {
        m_note = note;
        update();
    }
}

QSize DashboardStatTile::sizeHint() const {
    return {320, 96};
}

void DashboardStatTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insets by half the one-pixel pen, so the outline is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::color(Theme::border), 1));
    painter.setBrush(Theme::color(Theme::surface));
    painter.drawRoundedRect(box, 16, 16);

    const int iconSide = 44;
    const QRectF iconBox(20, (height() - iconSide) / 2.0, iconSide, iconSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::accentTint));
    painter.drawRoundedRect(iconBox, 12, 12);
    // The 44 wide box less 10 on each side leaves exactly the 24 of the icon.
    painter.drawPixmap(
        iconBox.adjusted(10, 10, -10, -10).topLeft(),
        TintedIcon::pixmap(m_iconName, 24, Theme::color(Theme::accentSoft), devicePixelRatioF()));

    // The icon box ends at 64, so the text starts at 80. Both rows are placed from the middle of
    // the tile: at a height of 96 the label takes 22 to 42 and the value 44 to 80.
    const double textLeft = iconBox.right() + 16;
    painter.setFont(Theme::font(13, QFont::Medium));
    painter.setPen(Theme::color(Theme::textMuted));
    painter.drawText(QRectF(textLeft, height() / 2.0 - 26, width() - textLeft - 16, 20),
                     Qt::AlignLeft | Qt::AlignVCenter, m_label);
    const QRectF valueRow(textLeft, height() / 2.0 - 4, width() - textLeft - 16, 36);
    const QFont valueFont = Theme::font(30, QFont::Bold);
    if (!m_note.isEmpty()) {
        // Measured with the value's own font, as the painter still has the label's. The note
        // starts 12 after the number and is shortened to the room left, so a longer number leaves
        // it less.
        const double valueWidth =
            QFontMetricsF(valueFont).horizontalAdvance(QString::number(m_value));
        const QRectF noteBox = valueRow.adjusted(valueWidth + 12, 0, 0, 0);
        painter.setFont(Theme::font(14, QFont::Medium));
        const QFontMetricsF noteMetrics(painter.font());
        painter.drawText(noteBox, Qt::AlignLeft | Qt::AlignVCenter,
                         noteMetrics.elidedText(m_note, Qt::ElideRight, noteBox.width()));
    }
    // Set only now, after the box, icon, label and note, so that these stay solid while the number
    // fades in.
    painter.setOpacity(m_opacity);
    painter.setFont(valueFont);
    painter.setPen(Theme::color(Theme::textPrimary));
    painter.drawText(valueRow, Qt::AlignLeft | Qt::AlignVCenter, QString::number(m_value));
}

} // namespace glimmora
