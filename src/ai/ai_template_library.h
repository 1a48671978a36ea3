#pragma once

#include "event/event_ai_style.h"

#include <QList>
#include <QString>

#include <optional>

namespace glimmora {

// One built-in template the operator can make an AI style from.
struct AiTemplateDefinition {
    QString id;
    QString title;
    QString subtitle;
    QString prompt;

    // The id under which the gateway knows the template without registration.
    QString gatewayStyleId() const;
};

// The built-in templates and the ids under which the gateway knows a style.
class AiTemplateLibrary {
public:
    // The twenty templates, in the order of the template chooser.
    static const QList<AiTemplateDefinition>& templates();

    // The first template whose id equals templateId exactly; null when there is none.
    static const AiTemplateDefinition* findTemplate(const std::optional<QString>& templateId);

    // Whether a prompt is the template's unchanged, ignoring white space at both ends.
    static bool promptMatchesTemplate(const AiTemplateDefinition& aiTemplate,
                                      const QString& prompt);

    static std::optional<QString>
    gatewayStyleIdForTemplate(const std::optional<QString>& templateId);

    // "event:" and the reference while the registration matches the prompt, else the template's
    // gateway style id while the prompt is the template's, else none (the style is not offered).
    static std::optional<QString> gatewayStyleIdForEventStyle(const EventAiStyle& style);
};

} // namespace glimmora
