#pragma once

#include "ui/kit/focus_ring_button.h"

#include <QPixmap>

class QVariantAnimation;

namespace glimmora {

// A large clickable card offering one way to start: an icon badge, a bold
// title and a short description. Activated by click, Space or Enter.
class StartActionCard : public FocusRingButton {
    Q_OBJECT

public:
    enum class Kind { Primary, Secondary };

    static constexpr int minimumCardHeight = 174;
    static constexpr int cornerRadius = 20;
    static constexpr int hoverDurationMs = 180;
    static constexpr int pressDurationMs = 100;
    static constexpr qreal pressedScale = 0.985;

    // iconName names one of the UI resources' icons, e.g. "add"; the card tints it.
    StartActionCard(Kind kind, const QString& iconName, const QString& title,
                    const QString& description, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QString title() const { return text(); }
    QString description() const { return m_description; }

    // Current painting state, for tests and styling checks.
    QColor fillColor() const;
    QColor outlineColor() const;
    qreal outlineWidth() const;
    qreal scale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusRingChanged() override;
    void activateFromKeyboard() override;

private:
    struct Parts {
        QRectF badge;
        QRectF title;
        QRectF description;
        int height = 0;
    };
    Parts layoutFor(int width) const;
    QFont titleFont() const;
    QFont descriptionFont() const;
    QPixmap iconPixmap(qreal dpr) const;
    void paintBadge(QPainter& p, const QRectF& badge);
    void paintArrow(QPainter& p, const QRectF& arrow) const;
    void animate(QVariantAnimation* animation, qreal from, qreal to);

    Kind m_kind;
    QString m_iconName;
    QString m_description;
    QVariantAnimation* m_hoverAnimation;
    QVariantAnimation* m_focusAnimation;
    QVariantAnimation* m_pressAnimation;
    qreal m_hoverLevel = 0;
    qreal m_focusLevel = 0;
    qreal m_pressLevel = 1;
};

} // namespace glimmora
