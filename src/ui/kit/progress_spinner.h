#pragma once

#include <QWidget>

class QVariantAnimation;

namespace glimmora {

// An indeterminate progress indicator: an arc turning once a second while shown.
class ProgressSpinner : public QWidget {
public:
    static constexpr int side = 32;

    explicit ProgressSpinner(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_turn;
    double m_angle = 0;
};

} // namespace glimmora
