#pragma once

#include <QByteArray>
#include <QString>

namespace glimmora {

// Values that must not be guessable: session tokens, device ids, pairing codes.
class SecureRandom {
public:
    // `byteCount` random bytes in URL-safe Base64 without "=" padding.
    static QString urlSafeToken(int byteCount);
    // Six decimal digits: 100000 plus a random integer below 900000.
    static QString pairingCode();
};

} // namespace glimmora
