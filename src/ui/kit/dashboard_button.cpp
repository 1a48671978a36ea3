/*
 * Paints a pill-shaped button with an icon, a label and a busy state, and runs a stored action
 * when clicked. setAction() and setBusy() both work out the enabled state anew, and setBusy() also
 * starts or stops the spinner that takes the icon's place. Two animations feed the painting, one
 * with a press scale and one with a spin angle, and each new value asks for a repaint.
 * contentFor() places icon and label for both paintEvent() and shownLabel().
 */
#include "ui/kit/dashboard_button.h"

#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>

namespace glimmora {

namespace {

constexpr int sidePadding = 18;
constexpr int iconSide = 18;
constexpr int iconGap = 8;
// Room for the focus ring around the pill.
constexpr int ringMargin = 3;
constexpr qreal labelLetterSpacing = 0.6;

QColor lighter(const QColor& color, qreal amount) {
    const auto towardWhite = [amount](int c) { return qRound(c + (255 - c) * amount); };
    return QColor(towardWhite(color.red()), towardWhite(color.green()), towardWhite(color.blue()),
                  color.alpha());
}

} // namespace

DashboardButton::DashboardButton(const QString& label, const QString& iconName,
                                 DashboardButtonKind kind, QWidget* parent)
    : FocusRingButton(parent), m_kind(kind), m_iconName(iconName),
      m_pressAnimation(new QVariantAnimation(this)), m_spin(new QVariantAnimation(this)) {
    setText(label);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_pressAnimation->setDuration(pressDurationMs);
    m_pressAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_pressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_pressLevel = v.toReal();
        update();
    });
    // Starts from the present scale, so a release during the press animation turns back without a
    // jump. The two connections below hold copies of this lambda, which captures just the button.
    const auto pressTo = [this](qreal target) {
        m_pressAnimation->stop();
        m_pressAnimation->setStartValue(m_pressLevel);
        m_pressAnimation->setEndValue(target);
        m_pressAnimation->start();
    };
    connect(this, &QAbstractButton::pressed, this, [pressTo] { pressTo(pressedScale); });
    connect(this, &QAbstractButton::released, this, [pressTo] { pressTo(1.0); });

    m_spin->setStartValue(0.0);
    // Angles 0 and 360 look the same, so the endless loop shows no seam; it turns once a second
    // while running.
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_spinAngle = v.toReal();
        update();
    });

    connect(this, &QAbstractButton::clicked, this, &DashboardButton::runAction);
    // With no action set yet, the button starts out disabled.
    updateEnabled();
}

void DashboardButton::setAction(std::function<void()> action) {
    m_action = std::move(action);
    updateEnabled();
}

void DashboardButton::setBusy(bool busy) {
    if (m_busy == busy) {
        return;
    }
    // Set before the calls below, which read it.
    m_busy = busy;
    updateEnabled();
    updateSpinner();
    update();
}

void DashboardButton::setLabel(const QString& label) {
    setText(label);
    setAccessibleName(label);
    // The size hint is measured from the text, so layouts must ask for it again.
    updateGeometry();
    update();
}

void DashboardButton::setIconName(const QString& iconName) {
    m_iconName = iconName;
    updateGeometry();
    update();
}

void DashboardButton::updateEnabled() {
    setEnabled(m_action && !m_busy);
}

void DashboardButton::updateSpinner() {
    // Turns only while busy and visible; a button made busy while hidden starts its spinner in
    // showEvent().
    if (m_busy && isVisible()) {
        if (m_spin->state() != QAbstractAnimation::Running) {
            m_spin->start();
        }
    } else {
        m_spin->stop();
    }
}

void DashboardButton::runAction() {
    // Enabled from outside while busy or without an action, it still does nothing.
    if (m_busy || !m_action) {
        return;
    }
    // A copy: the action may replace itself.
    const std::function<void()> action = m_action;
    action();
}

QColor DashboardButton::fillColor() const {
    QColor base;
    switch (m_kind) {
    case DashboardButtonKind::Primary:
        base = Theme::color(Theme::accent);
        break;
    case DashboardButtonKind::Success:
        base = Theme::color(Theme::success);
        break;
    case DashboardButtonKind::Warning:
        base = Theme::color(Theme::warning);
        break;
    case DashboardButtonKind::Danger:
        base = Theme::color(Theme::danger);
        break;
    case DashboardButtonKind::Secondary:
        // Returns early, as this kind has no base colour to lighten: its hover is a stronger
        // overlay instead.
        return Theme::overlay(m_hovered && isEnabled() ? 20 : 8);
    }
    return m_hovered && isEnabled() ? lighter(base, 0.12) : base;
}

QColor DashboardButton::inkColor() const {
    switch (m_kind) {
    case DashboardButtonKind::Warning:
        return Theme::color(Theme::onWarning);
    case DashboardButtonKind::Secondary:
        return Theme::color(Theme::textPrimary);
    case DashboardButtonKind::Primary:
    case DashboardButtonKind::Success:
    case DashboardButtonKind::Danger:
        break;
    }
    return Theme::color(Theme::onAccent);
}

QFont DashboardButton::labelFont() const {
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, labelLetterSpacing);
    return f;
}

QSize DashboardButton::sizeHint() const {
    const int labelWidth = QFontMetrics(labelFont()).horizontalAdvance(text());
    const bool hasIcon = !m_iconName.isEmpty() || m_busy;
    // A label 80 pixels wide with an icon gives 6 + 36 + 80 + 26 = 148. A busy button counts as
    // having an icon because the spinner uses that space.
    const int width =
        2 * ringMargin + 2 * sidePadding + labelWidth + (hasIcon ? iconSide + iconGap : 0);
    return {width, buttonHeight};
}

QSize DashboardButton::minimumSizeHint() const {
    return sizeHint();
}

void DashboardButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(m_pressLevel, m_pressLevel);
    p.translate(-centre);

    const QRectF pill = QRectF(rect()).adjusted(ringMargin, ringMargin, -ringMargin, -ringMargin);
    const qreal radius = pill.height() / 2;
    if (showsFocusRing()) {
        p.setPen(QPen(Theme::color(Theme::accentSoft), 2));
        p.setBrush(Qt::NoBrush);
        // The 2 pixel pen covers the outermost 2 pixels of the widget, which leaves 1 pixel free
        // before the pill begins at ringMargin.
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }

    if (!isEnabled()) {
        // Set after the ring is drawn, so only the pill and its content fade.
        p.setOpacity(fadedOpacity);
    }
    if (m_kind == DashboardButtonKind::Secondary) {
        p.setPen(QPen(Theme::overlay(m_hovered && isEnabled() ? 70 : 44), 1));
        p.setBrush(fillColor());
        // Half a pixel of inset keeps the whole 1 pixel outline within the pill, so this kind
        // looks no larger than the filled ones.
        p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(fillColor());
        p.drawRoundedRect(pill, radius, radius);
    }

    const Content content = contentFor(pill);
    const QColor ink = inkColor();
    if (content.hasIcon) {
        if (m_busy) {
            const qreal pen = 2;
            const QRectF arc = content.iconBox.adjusted(pen, pen, -pen, -pen);
            QColor track = ink;
            track.setAlphaF(0.25);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(track, pen));
            p.drawEllipse(arc);
            p.setPen(QPen(ink, pen, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
            // the minus sign turns the 100 degree arc clockwise: at a spin angle of 90 it starts
            // at six o'clock.
            p.drawArc(arc, static_cast<int>(-m_spinAngle * 16), 100 * 16);
        } else {
            p.drawPixmap(content.iconBox.topLeft(),
                         TintedIcon::pixmap(m_iconName, iconSide, ink, devicePixelRatioF()));
        }
    }
    p.setPen(ink);
    p.setFont(labelFont());
    p.drawText(content.labelBox, Qt::AlignLeft | Qt::AlignVCenter, content.label);
}

QRectF DashboardButton::pillRect() const {
    // Must match the pill in paintEvent(), or shownLabel() would report a label elided for another
    // width.
    return QRectF(rect()).adjusted(ringMargin, ringMargin, -ringMargin, -ringMargin);
}

// For a pill 142 wide and a label of 80 with an icon, the content is 106 wide and starts 18 from
// the left; the label has room for 80 and fits. In a pill 122 wide the content is held to 86, the
// label's room is 60 and the text is elided.
DashboardButton::Content DashboardButton::contentFor(const QRectF& pill) const {
    Content content;
    const QFontMetrics metrics(labelFont());
    const int labelWidth = metrics.horizontalAdvance(text());
    content.hasIcon = !m_iconName.isEmpty() || m_busy;
    const int iconPart = content.hasIcon ? iconSide + iconGap : 0;
    // Icon and label centred together.
    const int contentWidth =
        std::min(qRound(pill.width()) - 2 * sidePadding, labelWidth + iconPart);
    qreal x = pill.center().x() - contentWidth / 2.0;
    if (content.hasIcon) {
        content.iconBox = QRectF(x, pill.center().y() - iconSide / 2.0, iconSide, iconSide);
        x += iconPart;
    }
    // Elided only when squeezed below the size hint; half a pixel of slack, as eliding measures
    // letter spacing a little differently.
    const qreal room = pill.right() - sidePadding - x;
    content.label = labelWidth <= room + 0.5
                        ? text()
                        : metrics.elidedText(text(), Qt::ElideRight, qFloor(room));
    // The box reaches into half the right padding, so a small difference in measuring does not
    // clip the last letter.
    content.labelBox = QRectF(x, pill.top(), room + sidePadding / 2.0, pill.height());
    return content;
}

QString DashboardButton::shownLabel() const {
    return contentFor(pillRect()).label;
}

void DashboardButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    FocusRingButton::enterEvent(event);
}

void DashboardButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    FocusRingButton::leaveEvent(event);
}

void DashboardButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // A button that goes disabled mid-press never gets its release.
        if (!isEnabled() && m_pressLevel != 1) {
            m_pressAnimation->stop();
            m_pressLevel = 1;
        }
        update();
    }
    FocusRingButton::changeEvent(event);
}

void DashboardButton::showEvent(QShowEvent* event) {
    updateSpinner();
    FocusRingButton::showEvent(event);
}

// Stops the spin directly, because updateSpinner() goes by isVisible(), which Qt leaves true for a
// minimised window.
void DashboardButton::hideEvent(QHideEvent* event) {
    // Nothing turns while nobody sees it.
    m_spin->stop();
    FocusRingButton::hideEvent(event);
}

} // namespace glimmora
