#pragma once

#include "ui/kit/keyboard_focus_tracker.h"

#include <QAbstractButton>

class QVariantAnimation;

namespace glimmora {

// An on/off switch: a rounded track in the accent while on, a knob that slides across. Space
// toggles it; the focus ring shows for keyboard focus only, as on the kit's buttons.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int trackWidth = 44;
    static constexpr int trackHeight = 24;
    // Room around the track for the focus ring.
    static constexpr int ringMargin = 3;
    static constexpr int slideMs = 140;
    static constexpr qreal disabledOpacity = 0.4;

    explicit ToggleSwitch(QWidget* parent = nullptr);

    // Current painting state, for tests: 0 with the knob at the left (off), 1 at the right (on).
    qreal knobPosition() const { return m_position; }
    QColor trackColor() const;
    bool showsFocusRing() const { return m_focusTracker.showsRing(hasFocus()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void slideTo(bool checked);

    QVariantAnimation* m_slide;
    qreal m_position = 0;
    KeyboardFocusTracker m_focusTracker;
};

} // namespace glimmora
