#pragma once

#include <QWidget>

#include <functional>

class QPainter;

namespace glimmora {

// A transparent layer that paints with a function of its owner's, so an owner can draw over
// its own child widgets (a frame over a photo, rounded corners over a whole box). It lets
// every pointer event through.
class PaintedLayer : public QWidget {
public:
    using Painter = std::function<void(QPainter&)>;

    explicit PaintedLayer(QWidget* parent = nullptr);
    void setPainter(Painter painter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter m_painter;
};

} // namespace glimmora
