#pragma once

#include <QPointer>
#include <QWidget>

namespace glimmora {

class DesignerCanvasComposition;

// Lets a composition keep its own canvas size inside a box of any size: the canvas is centred
// in the viewport, and whatever reaches past the viewport is cut by the enclosing clip.
class DesignPreviewOverflowViewport : public QWidget {
public:
    explicit DesignPreviewOverflowViewport(DesignerCanvasComposition* composition,
                                           QWidget* parent = nullptr);

    DesignerCanvasComposition* composition() const { return m_composition; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QPointer<DesignerCanvasComposition> m_composition;
};

} // namespace glimmora
