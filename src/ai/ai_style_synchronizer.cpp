/*
 * Brings an event's AI styles to a state the gateway can serve, working through them in order.
 * Each style is first checked for whether it can be kept without a request; otherwise a credential
 * is read, a registration is sent, and the returned reference, digest and revision are written
 * into a copy of the style. The result is a new settings value, and an error leaves the caller
 * with none, including registrations already made in that run.
 */
#include "ai/ai_style_synchronizer.h"

#include "ai/ai_digests.h"
#include "ai/ai_gateway_client.h"
#include "ai/ai_gateway_credential_provider.h"
#include "ai/ai_template_library.h"
#include "base/app_error.h"

namespace glimmora {

namespace {

// The style as it is kept when it needs no registration: disabled, a template's own prompt (the
// gateway knows those), or registered already with the same prompt.
std::optional<EventAiStyle> withoutRegistration(const EventAiStyle& style,
                                                const AiTemplateDefinition* aiTemplate) {
    if (!style.enabled()) {
        return style;
    }
    // Clearing matters when an edited prompt is put back to the template's: an old reference would
    // otherwise stay beside a prompt that no longer needs it.
    if (aiTemplate && AiTemplateLibrary::promptMatchesTemplate(*aiTemplate, style.prompt())) {
        return style.copyWith({.clearGatewayRegistration = true});
    }
    // All three values must be present and the digest must match, so an edited prompt is
    // registered again, while added spaces at its ends are not, since the digest ignores them.
    if (style.gatewayStyleRef() && !style.gatewayStyleRef()->isEmpty() &&
        style.gatewayPromptHash() == aiPromptHash(style.prompt()) && style.gatewayRevision()) {
        return style;
    }
    return std::nullopt;
}

AiStyleRegistrationRequest registrationOf(const EventAiStyle& style,
                                          const AiTemplateDefinition* aiTemplate,
                                          const QString& eventId,
                                          const AiGatewayCredential& credential) {
    // A template style with an edited prompt still goes out as "built-in" with the template's
    // gateway id. The prompt is trimmed to agree with the digest.
    return {.eventId = eventId,
            .localStyleId = style.id(),
            .title = style.name(),
            .origin = aiTemplate ? QStringLiteral("built-in") : QStringLiteral("custom"),
            .effectivePrompt = style.prompt().trimmed(),
            .deviceIdentifier = credential.deviceIdentifier,
            .accountKey = credential.accountKey,
            .builtInStyleId =
                aiTemplate ? std::optional(aiTemplate->gatewayStyleId()) : std::nullopt};
}

} // namespace

// Arguments are taken by value so that they live in the coroutine across its suspensions.
QCoro::Task<EventAiSettings>
AiStyleSynchronizer::synchronize(std::shared_ptr<AiGatewayClient> client,
                                 std::shared_ptr<AiGatewayCredentialProvider> provider,
                                 EventAiSettings settings, QString eventId) {
    if (!settings.enabled()) {
        co_return settings;
    }
    QList<EventAiStyle> styles;
    styles.reserve(settings.styles().size());
    for (const EventAiStyle& style : settings.styles()) {
        const AiTemplateDefinition* aiTemplate =
            AiTemplateLibrary::findTemplate(style.templateId());
        if (std::optional<EventAiStyle> settled = withoutRegistration(style, aiTemplate)) {
            styles.append(std::move(*settled));
            continue;
        }

        // Read only once a style needs it, so settings with nothing to register succeed even with
        // a null client or provider.
        std::optional<AiGatewayCredential> credential;
        if (client && provider) {
            try {
                credential = co_await provider->readAiGatewayCredential();
            } catch (const std::exception&) {
                credential.reset();
            }
        }
        // A credential here also implies a non-null client, which the call below relies on.
        if (!credential) {
            throw AppError::state(
                QStringLiteral("The AI style \"%1\" could not be synchronised because the AI "
                               "Gateway is not available on this PC. Connect this PC to the "
                               "internet, check the AI Gateway settings on the home screen, and "
                               "try synchronising it again.")
                    .arg(style.name()));
        }
        // Named before it is awaited (README, Conventions).
        AiStyleRegistrationRequest request =
            registrationOf(style, aiTemplate, eventId, *credential);
        const AiEventStyleRegistrationResult result =
            co_await client->registerEventStyle(std::move(request));
        const auto* success = std::get_if<AiEventStyleRegistrationSuccess>(&result);
        if (!success) {
            throw AppError::state(
                QStringLiteral("Could not synchronise \"%1\". Check this PC's internet connection "
                               "and the AI Gateway account key, then try again.")
                    .arg(style.name()));
        }
        // The stored digest is the gateway's own; the next run compares it with the local one.
        styles.append(style.copyWith({.gatewayStyleRef = success->eventStyleRef,
                                      .gatewayPromptHash = success->promptHash,
                                      .gatewayRevision = success->revision}));
    }
    co_return settings.copyWith(std::move(styles));
}

} // namespace glimmora
