/*
 * Matches a file's first bytes against the fixed signatures of JPEG, PNG and WebP, and hands
 * anything with an "ftyp" box to the HEIF decoder's own brand check.
 */
#include "design/photo_signature.h"

#include "design/heif_picture.h"

namespace glimmora {

bool PhotoSignature::recognises(QByteArrayView head) {
    if (head.startsWith(QByteArrayView("\xff\xd8\xff", 3))) {
        return true;
    }
    if (head.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8))) {
        return true;
    }
    if (head.size() >= 12 && head.startsWith("RIFF") && head.sliced(8, 4) == "WEBP") {
        return true;
    }
    return head.size() >= 12 && head.sliced(4, 4) == "ftyp" &&
           HeifPicture::recognises(head.first(std::min(head.size(), headBytes)).toByteArray());
}

} // namespace glimmora
