#pragma once

#include "design/display_layout.h"
#include "event/event_model.h"
#include "event/guest_export_record.h"
#include "event/photo_shape.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace glimmora {

// Renders one guest photo into the event's design as the export writes it: the photo cut to
// the shape, the frame over it, and the guest's name and message below.
class DisplayPhotoRenderer {
public:
    // The design's own pictures, decoded once and shared by every photo of an export.
    struct DesignPictures {
        QImage frame;      // null without a frame
        QImage customMask; // null unless the shape is a custom mask that exists
        // What cuts the photo to its shape, at the photo rectangle's size: the same for every
        // photo. Null when the photo is drawn uncut.
        QImage cut;
    };
    // Raises the decoder's error for a frame or mask that cannot be decoded.
    static DesignPictures decodeDesignPictures(const EventDesign& design);

    // PNG bytes (with alpha) of the rendered picture; runs on the thread pool.
    static QCoro::Task<QByteArray> renderDisplayPhoto(EventModel event, QString photoFile,
                                                      GuestExportRecord record);
    // The same, blocking; safe on any thread.
    static QByteArray render(const EventModel& event, const QString& photoFile,
                             const GuestExportRecord& record);
    static QByteArray render(const EventModel& event, const QString& photoFile,
                             const GuestExportRecord& record, const DesignPictures& pictures);
    // The picture itself, before encoding.
    static QImage renderImage(const EventModel& event, const QString& photoFile,
                              const GuestExportRecord& record);
    static QImage renderImage(const EventModel& event, const QString& photoFile,
                              const GuestExportRecord& record, const DesignPictures& pictures);
    // From the photo decoded already (decodePhoto), which is released as soon as it is drawn.
    static QByteArray render(const EventModel& event, QImage photo, const GuestExportRecord& record,
                             const DesignPictures& pictures);
    static QImage renderImage(const EventModel& event, QImage photo,
                              const GuestExportRecord& record, const DesignPictures& pictures);

    // The photo at the size the export draws it; raises the decoder's error for a photo that
    // cannot be read or decoded.
    static QImage decodePhoto(const QString& photoFile);

    static QCoro::Task<QImage> decodeExportImage(QString file);
    // Draws the picture centre-cropped so that it covers the rectangle.
    static void drawCoverImage(QPainter& painter, const QImage& picture, const QRectF& rect);
    static QPainterPath exportShapePath(PhotoShape shape, const QRectF& rect);
    static QByteArray encodePng(const QImage& image);
};

} // namespace glimmora
