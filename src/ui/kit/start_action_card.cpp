/*
 * Paints a clickable card with a badge, title, description and arrow. Mouse, focus and key events
 * start animations through animate; each step writes hoverLevel, focusLevel or pressLevel and
 * repaints, and the colours and scale are worked out from those levels. layoutFor supplies the
 * text and badge positions and the height, both to the size hints and to painting, so the two
 * agree. focusTracker has to be told of a focus or key event before updateFocusRing asks it
 * whether the ring shows.
 */
#include "ui/kit/start_action_card.h"

#include "ui/kit/theme.h"

#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QSvgRenderer>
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
constexpr int arrowGutter = 32;

// Blends each channel in a straight line, alpha included: t = 0 gives `from` and t = 1 gives `to`.
QColor mix(const QColor& from, const QColor& to, qreal t) {
    const auto lerp = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return QColor(lerp(from.red(), to.red()), lerp(from.green(), to.green()),
                  lerp(from.blue(), to.blue()), lerp(from.alpha(), to.alpha()));
}

QColor white(int alpha) {
    return QColor(255, 255, 255, alpha);
}

} // namespace

StartActionCard::StartActionCard(Kind kind, const QString& iconPath, const QString& title,
                                 const QString& description, QWidget* parent)
    : QAbstractButton(parent), cardKind(kind), iconPath(iconPath), descriptionText(description),
      hoverAnimation(new QVariantAnimation(this)), focusAnimation(new QVariantAnimation(this)),
      pressAnimation(new QVariantAnimation(this)) {
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(description);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: a click does not take focus.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // A narrower card wraps its text onto more lines, so layouts are told that the height depends
    // on the width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumHeight(minimumCardHeight);

    // Ties an animation to the level it drives. The pointer stays valid because it refers to a
    // member of this card, which also owns the animation.
    const auto track = [this](QVariantAnimation* animation, qreal* level, int durationMs) {
        animation->setDuration(durationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation, &QVariantAnimation::valueChanged, this,
                [this, level](const QVariant& v) {
                    *level = v.toReal();
                    update();
                });
    };
    track(hoverAnimation, &hoverLevel, hoverDurationMs);
    track(focusAnimation, &focusLevel, hoverDurationMs);
    track(pressAnimation, &pressLevel, pressDurationMs);
    connect(this, &QAbstractButton::pressed, this,
            [this] { animate(pressAnimation, pressLevel, pressedScale); });
    connect(this, &QAbstractButton::released, this,
            [this] { animate(pressAnimation, pressLevel, 1.0); });
}

QColor StartActionCard::fillColor() const {
    if (cardKind == Kind::Primary)
        return mix(Theme::color(Theme::accent), QColor::fromRgba(0xFF9788FF), hoverLevel);
    // At half hover the alpha is 10 + (20 - 10) * 0.5 = 15.
    return mix(white(10), white(20), hoverLevel);
}

// Hover is blended first and focus over the result, so at full focus the hover level no longer
// matters. For a primary card without focus, half hover gives white at alpha 40 + 44 * 0.5 = 62.
QColor StartActionCard::outlineColor() const {
    if (cardKind == Kind::Primary)
        return mix(mix(white(40), white(84), hoverLevel), white(235), focusLevel);
    return mix(mix(white(31), white(61), hoverLevel), Theme::color(Theme::accentSoft), focusLevel);
}

// Switches between the two widths in one step, while the outline's colour fades with focusLevel.
qreal StartActionCard::outlineWidth() const {
    return focusTracker.showsRing(hasFocus()) ? 2.0 : 1.0;
}

qreal StartActionCard::scale() const {
    return pressLevel;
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

// Runs the same layout as painting does, so the height reported has room for the wrapped text.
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

// Stacks the parts from the top and wraps the text clear of the arrow's gutter. For a width of 340
// the text gets 340 - 48 - 32 = 260 pixels; the badge ends at 24 + 44 = 68, so the title starts at
// 88. The lower bound of 1 keeps the wrapping width positive on a very narrow card.
StartActionCard::Parts StartActionCard::layoutFor(int width) const {
    Parts parts;
    parts.badge = QRectF(padding, padding, badgeSide, badgeSide);
    const int textWidth = std::max(1, width - 2 * padding - arrowGutter);
    const QRect titleBounds =
        QFontMetrics(titleFont())
            .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text());
    const QRect descriptionBounds =
        QFontMetrics(descriptionFont())
            .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, descriptionText);
    const qreal titleTop = parts.badge.bottom() + badgeToTitle;
    parts.title = QRectF(padding, titleTop, textWidth, titleBounds.height());
    parts.description = QRectF(padding, parts.title.bottom() + titleToDescription, textWidth,
                               descriptionBounds.height());
    // Rounded up so that a fractional bottom edge cannot cost the last line a pixel.
    parts.height = std::max(minimumCardHeight, qCeil(parts.description.bottom()) + padding);
    return parts;
}

// Renders the icon once and keeps it until the device pixel ratio changes, for example when the
// window moves to another screen. The returned reference is to the cache itself, so a later call
// with another ratio changes what it shows.
const QPixmap& StartActionCard::iconPixmap(qreal dpr) {
    if (iconCacheDpr == dpr && !iconCache.isNull())
        return iconCache;
    // Sized in device pixels for sharpness: a ratio of 1.5 needs 36 pixels for an icon of 24.
    const int side = qCeil(iconSide * dpr);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QSvgRenderer(iconPath).render(&p, QRectF(0, 0, side, side));
    // Tint the white artwork to the badge's ink.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn keeps the alpha already drawn and replaces just the colour, so the transparent
    // surroundings stay transparent.
    p.fillRect(image.rect(),
               cardKind == Kind::Primary ? white(255) : Theme::color(Theme::accentSoft));
    p.end();
    iconCache = QPixmap::fromImage(image);
    // Without the ratio the pixmap would be drawn at its device size, 36 instead of 24 in the case
    // above.
    iconCache.setDevicePixelRatio(dpr);
    iconCacheDpr = dpr;
    return iconCache;
}

void StartActionCard::paintBadge(QPainter& p, const QRectF& badge) {
    p.setPen(Qt::NoPen);
    p.setBrush(cardKind == Kind::Primary ? white(46) : QColor(0x80, 0x6B, 0xFF, 52));
    p.drawRoundedRect(badge, badgeRadius, badgeRadius);
    const QPointF iconTopLeft = badge.center() - QPointF(iconSide / 2.0, iconSide / 2.0);
    p.drawPixmap(iconTopLeft, iconPixmap(devicePixelRatioF()));
}

void StartActionCard::paintArrow(QPainter& p, const QRectF& arrow) const {
    // The primary arrow goes from alpha 190 at rest to 255 at full hover.
    const QColor ink = cardKind == Kind::Primary ? white(qRound(190 + 65 * hoverLevel))
                                                 : mix(Theme::color(Theme::textFaint),
                                                       Theme::color(Theme::accentSoft), hoverLevel);
    p.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The arrow leans forward while hovered.
    const QRectF box = arrow.translated(3.0 * hoverLevel, 0);
    const qreal midY = box.center().y();
    p.drawLine(QPointF(box.left() + 2, midY), QPointF(box.right() - 2, midY));
    p.drawPolyline(QPolygonF{{box.right() - 8, box.top() + 4},
                             {box.right() - 2, midY},
                             {box.right() - 8, box.bottom() - 4}});
}

void StartActionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled())
        p.setOpacity(0.45);

    // Shrink around the centre while pressed.
    const QPointF centre = QRectF(rect()).center();
    // Scaling works from the origin, so the centre is moved there and back. On a card 340 wide at
    // a scale of 0.98, the left edge lands at 170 - 170 * 0.98 = 3.4 and the right edge moves in
    // equally.
    p.translate(centre);
    p.scale(pressLevel, pressLevel);
    p.translate(-centre);

    // Half of the outline falls outside this rectangle, so one pixel of inset leaves room for the
    // two-pixel focus ring.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(outlineColor(), outlineWidth()));
    p.setBrush(fillColor());
    p.drawRoundedRect(card, cornerRadius, cornerRadius);

    const Parts parts = layoutFor(width());
    paintBadge(p, parts.badge);

    p.setPen(cardKind == Kind::Primary ? white(255) : Theme::color(Theme::textPrimary));
    p.setFont(titleFont());
    p.drawText(parts.title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());

    p.setPen(cardKind == Kind::Primary ? white(214) : Theme::color(Theme::textMuted));
    p.setFont(descriptionFont());
    p.drawText(parts.description, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, descriptionText);

    // Adding 1 undoes the card's inset, so the padding counts from the widget's edge. At a width
    // of 340 the arrow spans 296 to 316, clear of the text, which ends at 284.
    const QRectF arrow(card.right() - padding - arrowSide + 1,
                       card.bottom() - padding - arrowSide + 1, arrowSide, arrowSide);
    paintArrow(p, arrow);
}

// Callers pass the current level as `from`, so a change of direction midway carries on from what
// is on screen instead of jumping. The duration stays the same however short the remaining
// distance is.
void StartActionCard::animate(QVariantAnimation* animation, qreal from, qreal to) {
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

void StartActionCard::enterEvent(QEnterEvent* event) {
    animate(hoverAnimation, hoverLevel, 1.0);
    QAbstractButton::enterEvent(event);
}

void StartActionCard::leaveEvent(QEvent* event) {
    animate(hoverAnimation, hoverLevel, 0.0);
    QAbstractButton::leaveEvent(event);
}

void StartActionCard::updateFocusRing() {
    const qreal target = focusTracker.showsRing(hasFocus()) ? 1.0 : 0.0;
    // This runs on each key press as well as on focus changes. Without the check, typing during a
    // fade would keep restarting it towards the same target.
    const bool underway = focusAnimation->state() == QAbstractAnimation::Running &&
                          focusAnimation->endValue().toReal() == target;
    if (focusLevel != target && !underway)
        animate(focusAnimation, focusLevel, target);
    // The outline width changes at once.
    update();
}

void StartActionCard::focusInEvent(QFocusEvent* event) {
    focusTracker.focusIn(event->reason());
    updateFocusRing();
    QAbstractButton::focusInEvent(event);
}

void StartActionCard::focusOutEvent(QFocusEvent* event) {
    focusTracker.focusOut(event->reason());
    updateFocusRing();
    QAbstractButton::focusOutEvent(event);
}

void StartActionCard::keyPressEvent(QKeyEvent* event) {
    focusTracker.keyPressed();
    updateFocusRing();
    // Return and Enter click the card here and go no further. Repeats from a held key are left to
    // the base class, so this branch clicks once per press.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !event->isAutoRepeat()) {
        // Goes through the pressed and released signals, so the shrink plays as it does for the
        // mouse.
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace glimmora
