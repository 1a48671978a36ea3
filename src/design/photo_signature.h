#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace glimmora {

// Tells a picture the application decodes from its first bytes: JPEG, PNG, WebP, or a HEIF
// picture whose brand the HEIF decoder supports (an iPhone's HEIC). A file that begins like one
// may still be broken further in; only its decoding tells.
class PhotoSignature {
public:
    // Enough of the file for every signature; a shorter head is judged on what it has.
    static constexpr qsizetype headBytes = 64;

    static bool recognises(QByteArrayView head);
};

} // namespace glimmora
