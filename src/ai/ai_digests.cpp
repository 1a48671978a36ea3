/*
 * Turns text into SHA-256 digests written in hexadecimal; both public functions encode their text
 * as UTF-8 and share one helper.
 */
#include "ai/ai_digests.h"

#include <QCryptographicHash>

namespace glimmora {

namespace {

QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

QString stableAiGenerationId(const QString& eventId, const QString& submissionId) {
    // The bar keeps pairs apart: "ab" with "c" differs from "a" with "bc".
    const QString text =
        QStringLiteral("glimmora-ai-generation-v1|") + eventId + QLatin1Char('|') + submissionId;
    return sha256Hex(text.toUtf8());
}

QString aiPromptHash(const QString& prompt) {
    return sha256Hex(prompt.trimmed().toUtf8());
}

} // namespace glimmora
