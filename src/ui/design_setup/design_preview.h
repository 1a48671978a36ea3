#pragma once

#include "event/event_design.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace glimmora {

class DesignerCanvasComposition;
class DesignPreviewOverflowViewport;
class LoadedPicture;
class PaintedLayer;
class PreviewPhotoTextLayout;
class ProgressSpinner;

// The "Live Preview" card of the design setup screen: the design drawn at preview size over
// its background and logo, in a 16:9 box with rounded corners, with a placeholder photo and
// sample texts. The background and logo are decoded off the UI thread at the size they are
// shown, and again when that size changes.
class DesignPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 20;
    static constexpr int titleHeight = 22;
    static constexpr int titleGap = 14;
    static constexpr double boxCornerRadius = 12;
    static constexpr int logoInset = 18;
    static constexpr QSize logoBounds{130, 60};
    // How long a new size must hold before the pictures are decoded for it.
    static constexpr int pictureSettleMs = 150;

    explicit DesignPreview(QWidget* parent = nullptr);

    // Redraws for the design's values; pictures whose paths did not change are kept. The frame
    // picture's size is read by the caller: while it is nothing, a framed design shows progress.
    void setDesign(const EventDesign::Fields& design, std::optional<QSize> frameSize = {});
    const EventDesign::Fields& design() const { return m_design; }

    // What is shown, for the design screen's tests and our own.
    QRect boxRect() const;
    bool showsProgress() const;
    // The framed composition while shown, else null.
    DesignerCanvasComposition* shownComposition() const;
    // The frameless stack while shown, else null.
    PreviewPhotoTextLayout* shownPhotoTextLayout() const;
    // The placeholder photo (a CustomShapeMask for a custom shape with a mask path).
    QWidget* photo() const { return m_photo; }
    std::optional<QSize> frameSize() const { return m_frameSize; }
    const LoadedPicture* background() const { return m_background; }
    const LoadedPicture* logo() const { return m_logo; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updatePhoto(const EventDesign::Fields& previous, PhotoShape previousShape);
    void updateTexts();
    void updateLayers();
    void placeStage();
    void updatePictureSizes();
    void paintStage(QPainter& painter);
    void paintCorners(QPainter& painter);

    EventDesign::Fields m_design;
    // The design's shape, read when the design is set.
    PhotoShape m_shape = PhotoShape::Circle;
    std::optional<QSize> m_frameSize;

    PaintedLayer* m_stage;
    LoadedPicture* m_background;
    LoadedPicture* m_logo;
    QPixmap m_shownBackground;
    QPixmap m_shownLogo;
    double m_pictureRatio = 1;
    DesignerCanvasComposition* m_composition;
    DesignPreviewOverflowViewport* m_viewport;
    PreviewPhotoTextLayout* m_stack;
    ProgressSpinner* m_spinner;
    PaintedLayer* m_corners;
    QPointer<QWidget> m_photo;
};

} // namespace glimmora
