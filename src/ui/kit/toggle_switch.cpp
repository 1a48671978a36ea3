/*
 * Paints a switch from one number, m_position, which places the knob and blends the colours of
 * knob and track. QAbstractButton holds the checked state; its hooks checkStateSet() and
 * nextCheckState() both lead to slideTo(), which brings m_position into line with it. Key and
 * focus events are reported to the focus tracker, whose answer decides whether the ring is
 * painted.
 */
#include "ui/kit/toggle_switch.h"

#include "ui/kit/theme.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace glimmora {

namespace {

// Blends each channel, alpha included, in a straight line: halfway from surfaceHigh to accent, red
// goes from 27 to 128 and gives 77.5, rounded to 78.
QColor mixed(const QColor& from, const QColor& to, qreal amount) {
    const auto mix = [amount](int a, int b) { return qRound(a + (b - a) * amount); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()), mix(from.alpha(), to.alpha()));
}

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent), m_slide(new QVariantAnimation(this)) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click leaves no focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide->setDuration(slideMs);
    // This curve does not overshoot, so m_position stays between 0 and 1 and mixed() yields valid
    // channels.
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_position = value.toReal();
        update();
    });
}

QSize ToggleSwitch::sizeHint() const {
    return {trackWidth + 2 * ringMargin, trackHeight + 2 * ringMargin};
}

QColor ToggleSwitch::trackColor() const {
    return mixed(Theme::color(Theme::surfaceHigh), Theme::color(Theme::accent), m_position);
}

void ToggleSwitch::slideTo(bool checked) {
    const qreal target = checked ? 1 : 0;
    m_slide->stop();
    // A hidden switch jumps straight to its end state, so a dialog that sets it before showing
    // does not open with a knob in motion.
    if (!isVisible()) {
        m_position = target;
        update();
        return;
    }
    // Starting from the knob's present place lets a toggle in mid-slide turn back without a jump.
    m_slide->setStartValue(m_position);
    m_slide->setEndValue(target);
    m_slide->start();
}

// setChecked() from outside, even with signals blocked.
void ToggleSwitch::checkStateSet() {
    QAbstractButton::checkStateSet();
    slideTo(isChecked());
}

// A click or Space: Qt skips checkStateSet() then.
void ToggleSwitch::nextCheckState() {
    QAbstractButton::nextCheckState();
    slideTo(isChecked());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0, trackWidth,
                       trackHeight);
    const qreal radius = trackHeight / 2.0;
    if (showsFocusRing()) {
        p.setPen(QPen(Theme::color(Theme::accentSoft), 2));
        p.setBrush(Qt::NoBrush);
        // The path lies 2 px outside the track and half of the 2 px pen adds 1 more: 3 px in all,
        // exactly the room ringMargin leaves.
        const QRectF ring = track.adjusted(-2, -2, 2, 2);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    if (!isEnabled()) {
        p.setOpacity(disabledOpacity);
    }
    // The off track keeps an outline so it still reads on a surface of the same shade.
    p.setPen(m_position < 1 ? QPen(Theme::overlay(qRound(44 * (1 - m_position))), 1)
                            : QPen(Qt::NoPen));
    p.setBrush(trackColor());
    p.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const qreal inset = 3;
    // With these sizes the knob is 24 - 6 = 18 px wide and travels 44 - 6 - 18 = 20 px, so its
    // left edge runs from 3 to 23 within the track.
    const qreal knob = trackHeight - 2 * inset;
    const qreal travel = trackWidth - 2 * inset - knob;
    const QRectF knobBox(track.left() + inset + travel * m_position, track.top() + inset, knob,
                         knob);
    p.setPen(Qt::NoPen);
    p.setBrush(mixed(Theme::color(Theme::textMuted), Theme::color(Theme::onAccent), m_position));
    p.drawEllipse(knobBox);
}

void ToggleSwitch::keyPressEvent(QKeyEvent* event) {
    m_focusTracker.keyPressed();
    update();
    QAbstractButton::keyPressEvent(event);
}

void ToggleSwitch::focusInEvent(QFocusEvent* event) {
    m_focusTracker.focusIn(event->reason());
    update();
    QAbstractButton::focusInEvent(event);
}

void ToggleSwitch::focusOutEvent(QFocusEvent* event) {
    m_focusTracker.focusOut(event->reason());
    update();
    QAbstractButton::focusOutEvent(event);
}

} // namespace glimmora
