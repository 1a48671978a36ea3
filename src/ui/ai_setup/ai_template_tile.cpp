/*
 * Paints a template tile by hand on top of a button. The constructor fixes whether the template is
 * already added, and the enter and leave events keep a hover flag that the next paint reads. The
 * title's size and cut are worked out from the current width at every call, so nothing has to be
 * refreshed after a resize. The height follows the width by a fixed ratio.
 */
#include "ui/ai_setup/ai_template_tile.h"

#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"

#include <QPainter>

namespace glimmora {

AiTemplateTile::AiTemplateTile(const AiTemplateDefinition& definition, bool added, QWidget* parent)
    : FocusRingButton(parent), m_templateId(definition.id), m_title(definition.title),
      m_subtitle(definition.subtitle), m_added(added) {
    setAccessibleName(definition.title);
    // A disabled button sends no clicks, which is what keeps an added template from being chosen.
    setEnabled(!added);
    setMaximumWidth(maxTileWidth);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString AiTemplateTile::subtitleText() const {
    return m_added ? QStringLiteral("Already added") : m_subtitle;
}

int AiTemplateTile::heightForWidth(int width) const {
    // At the full width of 250 this gives 250 / 1.42 = 176.06, so 176.
    return qRound(width / aspectRatio);
}

QSize AiTemplateTile::sizeHint() const {
    return {maxTileWidth, heightForWidth(maxTileWidth)};
}

void AiTemplateTile::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    FocusRingButton::enterEvent(event);
}

void AiTemplateTile::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    FocusRingButton::leaveEvent(event);
}

namespace {

constexpr qreal textPad = 16;

} // namespace

QFont AiTemplateTile::titleFont() const {
    // A long title takes a smaller size before it loses its end: tiles are narrow on a small
    // window.
    const qreal textWidth = width() - 4 - 2 * textPad;
    QFont font = Theme::font(16, QFont::Bold);
    // Tries 16, 15, 14 and 13 in turn and stops at the first that fits. At 13 it stops in any
    // case, and shownTitle() cuts what is still too long.
    for (int size = 15; size >= 13 && QFontMetricsF(font).horizontalAdvance(m_title) > textWidth;
         --size) {
        font = Theme::font(size, QFont::Bold);
    }
    return font;
}

QString AiTemplateTile::shownTitle() const {
    const qreal textWidth = width() - 4 - 2 * textPad;
    return QFontMetricsF(titleFont()).elidedText(m_title, Qt::ElideRight, textWidth);
}

void AiTemplateTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2 pixels left free on each side hold the focus ring, whose pen of 2 runs 1 pixel inside
    // the edge.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (showsFocusRing()) {
        p.setPen(QPen(Theme::color(Theme::accentSoft), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }
    // Set after the ring is drawn, so it dims the box, icon and texts painted below.
    if (m_added) {
        p.setOpacity(0.45);
    }
    const bool lit = m_hovered && !m_added;
    p.setPen(QPen(lit ? Theme::color(Theme::accent) : Theme::overlay(30), 1));
    p.setBrush(Theme::color(lit ? Theme::bevelLight : Theme::surfaceHigh));
    p.drawRoundedRect(box, 14, 14);

    const qreal pad = textPad;
    const QRectF iconBox(box.left() + pad, box.top() + pad, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::color(Theme::accentTint));
    p.drawRoundedRect(iconBox, 12, 12);
    const QPixmap icon = TintedIcon::pixmap(QStringLiteral("template_") + m_templateId, 22,
                                            Theme::color(Theme::accentSoft), devicePixelRatioF());
    p.drawPixmap(QPointF(iconBox.center().x() - 11, iconBox.center().y() - 11), icon);

    // Equal to the width in titleFont(), as the box is already 4 narrower: 214 for a tile of 250.
    // The two must agree, because shownTitle() cuts the text by that font while this method draws
    // it.
    const qreal textWidth = box.width() - 2 * pad;
    // A long title takes a smaller size before it loses its end: tiles are narrow on a small
    // window.
    QFont titleFont = Theme::font(16, QFont::Bold);
    for (int size = 15;
         size >= 13 && QFontMetricsF(titleFont).horizontalAdvance(m_title) > textWidth; --size) {
        titleFont = Theme::font(size, QFont::Bold);
    }
    p.setFont(titleFont);
    p.setPen(Theme::color(Theme::textPrimary));
    const QFontMetricsF titleMetrics(titleFont);
    // Placed upwards from the bottom. In a tile 176 high the box ends at 174, so the title ends at
    // 174 - 16 - 18 - 4 = 136 and the subtitle runs from 140 to 158.
    const QRectF titleBox(box.left() + pad, box.bottom() - pad - 18 - titleMetrics.height() - 4,
                          textWidth, titleMetrics.height());
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
    const QFont subtitleFont = Theme::font(13, m_added ? QFont::DemiBold : QFont::Normal);
    p.setFont(subtitleFont);
    p.setPen(Theme::color(Theme::textMuted));
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const QRectF subtitleBox(box.left() + pad, titleBox.bottom() + 4, textWidth, 18);
    p.drawText(subtitleBox, Qt::AlignLeft | Qt::AlignVCenter,
               subtitleMetrics.elidedText(subtitleText(), Qt::ElideRight, textWidth));
}

} // namespace glimmora
