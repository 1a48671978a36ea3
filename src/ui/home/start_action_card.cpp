/*
 * Paints a button as a card and eases its looks between states. Enter, leave, press, release and
 * focus changes go through animate(), whose animations write three levels: hover and focus between
 * 0 and 1, press between 1 and 0.985. Each write schedules a repaint, and the colour and scale
 * getters work from those levels. Badge and text geometry comes from layoutFor(), which serves
 * both heightForWidth() and paintEvent(), so the height reported to a layout and the text drawn
 * rest on one measurement.
 */
#include "ui/home/start_action_card.h"

#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>

namespace glimmora {

namespace {

constexpr int padding = 24;
constexpr int badgeSide = 44;
constexpr int badgeRadius = 14;
constexpr int iconSide = 24;
constexpr int badgeToTitle = 20;
constexpr int titleToDescription = 6;
constexpr int arrowSide = 20;
// Kept free of text beside the right padding: the 20 wide arrow plus a gap of 12.
constexpr int arrowGutter = 32;

// Blends each channel, alpha included. t has to stay within 0 to 1, or a channel could leave
// QColor's range. A channel going from 40 to 84 gives 51 at t = 0.25.
QColor mix(const QColor& from, const QColor& to, qreal t) {
    const auto lerp = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return QColor(lerp(from.red(), to.red()), lerp(from.green(), to.green()),
                  lerp(from.blue(), to.blue()), lerp(from.alpha(), to.alpha()));
}

} // namespace

StartActionCard::StartActionCard(Kind kind, const QString& iconName, const QString& title,
                                 const QString& description, QWidget* parent)
    : FocusRingButton(parent), m_kind(kind), m_iconName(iconName), m_description(description),
      m_hoverAnimation(new QVariantAnimation(this)), m_focusAnimation(new QVariantAnimation(this)),
      m_pressAnimation(new QVariantAnimation(this)) {
    // The title has no field of its own: layoutFor() and paintEvent() read it back from the
    // button's text.
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(description);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumHeight(minimumCardHeight);

    // level points at a member of this card; the animations are the card's children, so they do
    // not outlive it.
    const auto track = [this](QVariantAnimation* animation, qreal* level, int durationMs) {
        animation->setDuration(durationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation, &QVariantAnimation::valueChanged, this,
                [this, level](const QVariant& v) {
                    *level = v.toReal();
                    update();
                });
    };
    track(m_hoverAnimation, &m_hoverLevel, hoverDurationMs);
    track(m_focusAnimation, &m_focusLevel, hoverDurationMs);
    track(m_pressAnimation, &m_pressLevel, pressDurationMs);
    connect(this, &QAbstractButton::pressed, this,
            [this] { animate(m_pressAnimation, m_pressLevel, pressedScale); });
    connect(this, &QAbstractButton::released, this,
            [this] { animate(m_pressAnimation, m_pressLevel, 1.0); });
}

QColor StartActionCard::fillColor() const {
    if (m_kind == Kind::Primary) {
        return mix(Theme::color(Theme::accent), Theme::color(Theme::accentCardHover), m_hoverLevel);
    }
    return mix(Theme::overlay(10), Theme::overlay(20), m_hoverLevel);
}

QColor StartActionCard::outlineColor() const {
    if (m_kind == Kind::Primary) {
        // The inner mix applies hover and the outer one focus, so at full focus the hover shade no
        // longer shows.
        return mix(mix(Theme::overlay(40), Theme::overlay(84), m_hoverLevel), Theme::overlay(235),
                   m_focusLevel);
    }
    return mix(mix(Theme::overlay(31), Theme::overlay(61), m_hoverLevel),
               Theme::color(Theme::accentSoft), m_focusLevel);
}

qreal StartActionCard::outlineWidth() const {
    return showsFocusRing() ? 2.0 : 1.0;
}

qreal StartActionCard::scale() const {
    return m_pressLevel;
}

QSize StartActionCard::sizeHint() const {
    constexpr int preferredWidth = 340;
    return {preferredWidth, heightForWidth(preferredWidth)};
}

QSize StartActionCard::minimumSizeHint() const {
    return {240, minimumCardHeight};
}

bool StartActionCard::hasHeightForWidth() const {
    return true;
}

int StartActionCard::heightForWidth(int width) const {
    return layoutFor(width).height;
}

QFont StartActionCard::titleFont() const {
    QFont f = font();
    f.setPixelSize(20);
    f.setWeight(QFont::Bold);
    return f;
}

QFont StartActionCard::descriptionFont() const {
    QFont f = font();
    f.setPixelSize(14);
    return f;
}

StartActionCard::Parts StartActionCard::layoutFor(int width) const {
    Parts parts;
    parts.badge = QRectF(padding, padding, badgeSide, badgeSide);
    // A card 340 wide leaves 340 - 48 - 32 = 260 for text. At 80 or less the result would be zero
    // or negative, so it is held at 1.
    const int textWidth = std::max(1, width - 2 * padding - arrowGutter);
    // Only the width limits the wrapping; 10000 is just room to grow downwards. Font and wrap flag
    // must match those in paintEvent(), or the text drawn would not fit the height measured here.
    const QRect titleBounds =
        QFontMetrics(titleFont())
            .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text());
    const QRect descriptionBounds =
        QFontMetrics(descriptionFont())
            .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, m_description);
    const qreal titleTop = parts.badge.bottom() + badgeToTitle;
    parts.title = QRectF(padding, titleTop, textWidth, titleBounds.height());
    parts.description = QRectF(padding, parts.title.bottom() + titleToDescription, textWidth,
                               descriptionBounds.height());
    // The badge ends at 68, so the title starts at 88. If the title is 24 high and the description
    // 34, the description spans 118 to 152 and the height is 176. A description 17 high gives only
    // 159, and the minimum of 174 wins.
    parts.height = std::max(minimumCardHeight, qCeil(parts.description.bottom()) + padding);
    return parts;
}

QPixmap StartActionCard::iconPixmap(qreal dpr) const {
    // The white artwork tinted to the badge's ink.
    return TintedIcon::pixmap(m_iconName, iconSide,
                              m_kind == Kind::Primary ? Theme::color(Theme::onAccent)
                                                      : Theme::color(Theme::accentSoft),
                              dpr);
}

void StartActionCard::paintBadge(QPainter& p, const QRectF& badge) {
    p.setPen(Qt::NoPen);
    p.setBrush(m_kind == Kind::Primary ? Theme::overlay(46) : Theme::color(Theme::accentTint));
    p.drawRoundedRect(badge, badgeRadius, badgeRadius);
    const QPointF iconTopLeft = badge.center() - QPointF(iconSide / 2.0, iconSide / 2.0);
    p.drawPixmap(iconTopLeft, iconPixmap(devicePixelRatioF()));
}

void StartActionCard::paintArrow(QPainter& p, const QRectF& arrow) const {
    // Full hover reaches 190 + 65 = 255, the top of a colour channel's range.
    const QColor ink = m_kind == Kind::Primary ? Theme::overlay(qRound(190 + 65 * m_hoverLevel))
                                               : mix(Theme::color(Theme::textFaint),
                                                     Theme::color(Theme::accentSoft), m_hoverLevel);
    p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The arrow leans forward while hovered.
    const QRectF box = arrow.translated(3.0 * m_hoverLevel, 0);
    const qreal midY = box.center().y();
    p.drawLine(QPointF(box.left() + 2, midY), QPointF(box.right() - 2, midY));
    // The tip sits on the shaft's end, and both strokes run 6 back and 6 out, a 45 degree head.
    p.drawPolyline(QPolygonF{{box.right() - 8, box.top() + 4},
                             {box.right() - 2, midY},
                             {box.right() - 8, box.bottom() - 4}});
}

void StartActionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled()) {
        p.setOpacity(0.45);
    }

    // Shrink around the centre while pressed.
    const QPointF centre = QRectF(rect()).center();
    // The painter applies these last to first: centre to origin, shrink, back again. Without the
    // translations the card would shrink towards its top left corner.
    p.translate(centre);
    p.scale(m_pressLevel, m_pressLevel);
    p.translate(-centre);

    // A pen straddles the path, so the inset of 1 keeps the outer half of the 2 wide focus outline
    // inside the widget.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(outlineColor(), outlineWidth()));
    p.setBrush(fillColor());
    p.drawRoundedRect(card, cornerRadius, cornerRadius);

    const Parts parts = layoutFor(width());
    paintBadge(p, parts.badge);

    p.setPen(m_kind == Kind::Primary ? Theme::color(Theme::onAccent)
                                     : Theme::color(Theme::textPrimary));
    p.setFont(titleFont());
    p.drawText(parts.title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());

    p.setPen(m_kind == Kind::Primary ? Theme::overlay(214) : Theme::color(Theme::textMuted));
    p.setFont(descriptionFont());
    p.drawText(parts.description, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_description);

    // The + 1 undoes the card's inset, so the arrow ends 24 from the widget's edge. At 340 wide it
    // spans 296 to 316, clear of the text column's end at 284.
    const QRectF arrow(card.right() - padding - arrowSide + 1,
                       card.bottom() - padding - arrowSide + 1, arrowSide, arrowSide);
    paintArrow(p, arrow);
}

void StartActionCard::animate(QVariantAnimation* animation, qreal from, qreal to) {
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

void StartActionCard::enterEvent(QEnterEvent* event) {
    animate(m_hoverAnimation, m_hoverLevel, 1.0);
    FocusRingButton::enterEvent(event);
}

void StartActionCard::leaveEvent(QEvent* event) {
    animate(m_hoverAnimation, m_hoverLevel, 0.0);
    FocusRingButton::leaveEvent(event);
}

void StartActionCard::focusRingChanged() {
    const qreal target = showsFocusRing() ? 1.0 : 0.0;
    // A repeated call for the same target leaves the running fade alone; restarting it would begin
    // the easing again and delay its end.
    const bool underway = m_focusAnimation->state() == QAbstractAnimation::Running &&
                          m_focusAnimation->endValue().toReal() == target;
    if (m_focusLevel != target && !underway) {
        animate(m_focusAnimation, m_focusLevel, target);
    }
    // The outline width changes at once.
    update();
}

void StartActionCard::activateFromKeyboard() {
    // Holds the button down for a moment before the click, so pressed and released come apart and
    // the shrink is visible. A plain click() would emit both at once.
    animateClick();
}

} // namespace glimmora
