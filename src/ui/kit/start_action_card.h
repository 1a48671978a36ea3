#pragma once

#include "ui/kit/keyboard_focus_tracker.h"

#include <QAbstractButton>
#include <QPixmap>

class QVariantAnimation;

namespace glimmora {

// A large clickable card offering one way to start: an icon badge, a bold
// title and a short description. Activated by click, Space or Enter.
class StartActionCard : public QAbstractButton {
    Q_OBJECT

public:
    enum class Kind { Primary, Secondary };

    static constexpr int minimumCardHeight = 174;
    static constexpr int cornerRadius = 20;
    static constexpr int hoverDurationMs = 180;
    static constexpr int pressDurationMs = 100;
    static constexpr qreal pressedScale = 0.985;

    // iconPath names a white SVG, e.g. ":/icons/add.svg"; the card tints it.
    StartActionCard(Kind kind, const QString& iconPath, const QString& title,
                    const QString& description, QWidget* parent = nullptr);

    Kind kind() const { return cardKind; }
    QString title() const { return text(); }
    QString description() const { return descriptionText; }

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
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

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
    const QPixmap& iconPixmap(qreal dpr);
    void paintBadge(QPainter& p, const QRectF& badge);
    void paintArrow(QPainter& p, const QRectF& arrow) const;
    void animate(QVariantAnimation* animation, qreal from, qreal to);
    void updateFocusRing();

    Kind cardKind;
    QString iconPath;
    QString descriptionText;
    QPixmap iconCache;
    qreal iconCacheDpr = 0;
    QVariantAnimation* hoverAnimation;
    QVariantAnimation* focusAnimation;
    QVariantAnimation* pressAnimation;
    KeyboardFocusTracker focusTracker;
    qreal hoverLevel = 0;
    qreal focusLevel = 0;
    qreal pressLevel = 1;
};

} // namespace glimmora
