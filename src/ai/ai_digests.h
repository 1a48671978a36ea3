#pragma once

#include <QString>

namespace glimmora {

// The idempotency key of one generation: the same event and submission always give the same
// 64 lower-case hexadecimal digits, so the gateway recognises a repeated upload.
QString stableAiGenerationId(const QString& eventId, const QString& submissionId);

// Lower-case hexadecimal SHA-256 of the prompt without white space at both ends; the gateway
// returns the same digest of the prompt it stored.
QString aiPromptHash(const QString& prompt);

} // namespace glimmora
