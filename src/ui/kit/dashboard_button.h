#pragma once

#include "ui/kit/focus_ring_button.h"

#include <functional>

class QVariantAnimation;

namespace glimmora {

enum class DashboardButtonKind { Primary, Secondary, Success, Warning, Danger };

// The dashboard's action button: an icon and an upper-case label on a filled or outlined pill.
// It runs its action once per click; without an action, or while busy, it is disabled and drawn
// faded, and a busy button shows a small spinner in place of its icon.
class DashboardButton : public FocusRingButton {
    Q_OBJECT

public:
    static constexpr int buttonHeight = 44;
    static constexpr int pressDurationMs = 100;
    static constexpr qreal pressedScale = 0.975;
    static constexpr qreal fadedOpacity = 0.45;

    // iconName names an icon of the UI resources, e.g. "refresh"; empty for none.
    DashboardButton(const QString& label, const QString& iconName, DashboardButtonKind kind,
                    QWidget* parent = nullptr);

    // An empty action disables the button.
    void setAction(std::function<void()> action);
    bool hasAction() const { return static_cast<bool>(m_action); }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setLabel(const QString& label);
    QString label() const { return text(); }
    void setIconName(const QString& iconName);
    DashboardButtonKind kind() const { return m_kind; }

    // Current painting state, for tests.
    QColor fillColor() const;
    QColor inkColor() const;
    qreal scale() const { return m_pressLevel; }
    // The label as painted at the current size: elided when squeezed.
    QString shownLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Content {
        bool hasIcon = false;
        QRectF iconBox;
        QRectF labelBox;
        QString label;
    };
    QRectF pillRect() const;
    Content contentFor(const QRectF& pill) const;
    void updateEnabled();
    void updateSpinner();
    void runAction();
    QFont labelFont() const;

    DashboardButtonKind m_kind;
    QString m_iconName;
    std::function<void()> m_action;
    bool m_busy = false;
    bool m_hovered = false;
    QVariantAnimation* m_pressAnimation;
    QVariantAnimation* m_spin;
    qreal m_pressLevel = 1;
    qreal m_spinAngle = 0;
};

} // namespace glimmora
