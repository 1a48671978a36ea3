#pragma once

#include <QByteArray>
#include <QString>

namespace glimmora {

// Text that arrives as bytes from outside: form fields, answers of remote services.
class Utf8 {
public:
    // Strict UTF-8: no overlong forms, surrogates, code points above U+10FFFF or stray bytes. A
    // byte-order mark is kept as U+FEFF. Raises AppError::format on bad bytes.
    static QString decode(const QByteArray& bytes);
};

} // namespace glimmora
