#pragma once

#include <QtGlobal>

namespace glimmora {

// The size of a guest's upload, which the HTTP edge, the upload pipeline, the photo records and
// the device simulator all bound: one source, so that raising it raises it everywhere.
struct UploadLimits {
    // The largest photo; one byte more is refused.
    static constexpr qint64 maxPhotoBytes = 15 * 1024 * 1024;
    // The text fields and the multipart framing around the photo.
    static constexpr qint64 maxFormBytes = 1024 * 1024;
    // A whole upload body.
    static constexpr qint64 maxBodyBytes = maxPhotoBytes + maxFormBytes;
};

} // namespace glimmora
