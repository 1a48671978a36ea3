#include "base/secure_random.h"

#include <QRandomGenerator>

namespace glimmora {

QString SecureRandom::urlSafeToken(int byteCount) {
    QByteArray bytes(byteCount, Qt::Uninitialized);
    // The system generator draws from the operating system's secure source.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString SecureRandom::pairingCode() {
    return QString::number(100000 + QRandomGenerator::system()->bounded(900000));
}

} // namespace glimmora
