#pragma once

#include "event/photo_shape.h"

#include <QWidget>

namespace glimmora {

// The stand-in for a guest photo in the live preview: a grey square with a white person
// icon, cut to the design's shape (the plain square for a shape without an outline).
class PreviewPlaceholderPhoto : public QWidget {
public:
    static constexpr double iconShare = 0.46;
    static constexpr double iconOpacity = 0.54;

    explicit PreviewPlaceholderPhoto(PhotoShape shape, QWidget* parent = nullptr);

    PhotoShape shape() const { return m_shape; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PhotoShape m_shape;
};

} // namespace glimmora
