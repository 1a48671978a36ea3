#pragma once

#include "design/design_text_painter.h"
#include "livewall/live_wall_card_geometry.h"
#include "livewall/live_wall_photo_shape.h"

#include <QImage>
#include <QPointF>
#include <QString>

#include <optional>

namespace glimmora {

class LiveWallPictureStore;

// Everything one card's picture depends on.
struct LiveWallCardRequest {
    QString path;
    qint64 modifiedStamp = 0;
    QString guestName;
    QString guestMessage;
    LiveWallCardGeometry geometry;
    LiveWallPhotoShape shape;
    // Set on a framed card.
    std::optional<QString> framePath;
    // As DesignGuestText gives them at the card's text unit.
    DesignTextPainter::Style nameStyle;
    DesignTextPainter::Style messageStyle;
    double devicePixelRatio = 1;

    // Equal for two requests that give the same picture.
    QString key() const;
};

// A card drawn once: its photo cut to the shape, the frame and the texts with their shadow.
// Animation frames only lay this picture down, moved, scaled and faded.
struct LiveWallCardPicture {
    QString key;
    // At the device pixel ratio of the request (set on the image).
    QImage image;
    // Where the picture's top-left corner lies in the card's own coordinates: texts moved by
    // their Y adjustments, and their shadows, may reach beyond the card.
    QPointF offset;
    // The card's own size, for drawing the picture at another card size.
    QSizeF cardSize;
};

class LiveWallCardPainter {
public:
    // Blocking (decodes the photo when it is not held yet); safe on any thread.
    static LiveWallCardPicture render(const LiveWallCardRequest& request,
                                      LiveWallPictureStore& pictures);
};

} // namespace glimmora
