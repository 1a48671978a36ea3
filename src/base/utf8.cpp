/*
 * Checks the bytes one sequence at a time and converts them only when all have passed, because
 * QString::fromUtf8 replaces bad input with U+FFFD instead of reporting it.
 */
#include "base/utf8.h"

#include "base/app_error.h"

namespace glimmora {

QString Utf8::decode(const QByteArray& bytes) {
    // Well-formed sequences as listed in the Unicode Standard, table 3-7.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // Stays 0 for bytes that cannot start a sequence (0x80 to 0xC1 and 0xF5 to 0xFF), which
        // fails the check below.
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) {
                low = 0xA0; // overlong below U+0800
            } else if (lead == 0xED) {
                high = 0x9F; // surrogates U+D800..U+DFFF
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) {
                low = 0x90; // overlong below U+10000
            } else if (lead == 0xF4) {
                high = 0x8F; // above U+10FFFF
            }
        }
        // The length test comes first so that a sequence cut off at the end is not read past the
        // buffer. Only the second byte has a narrowed range: E0 80 80 fails because 0x80 is below
        // 0xA0, while E2 82 AC passes and moves i on by 3.
        bool valid = length > 0 && size - i >= length && data[i + 1] >= low && data[i + 1] <= high;
        for (int k = 2; valid && k < length; ++k) {
            valid = data[i + k] >= 0x80 && data[i + k] <= 0xBF;
        }
        if (!valid) {
            throw AppError::format(QStringLiteral("Invalid UTF-8 at byte %1").arg(i));
        }
        i += length;
    }
    // QString::fromUtf8 keeps a leading byte-order mark, unlike QStringDecoder's default.
    return QString::fromUtf8(bytes);
}

} // namespace glimmora
