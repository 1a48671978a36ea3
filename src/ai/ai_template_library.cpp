/*
 * Holds the fixed table of built-in AI styles and decides under which gateway style id a photo of
 * an event style is generated. A template is found by its local id and its prompt compared with
 * the style's: an unchanged prompt can go out under the template's own gateway id, while an edited
 * one needs a registration whose hash fits the current text. The style synchroniser uses the same
 * lookup and comparison to tell which styles to register, so both sides have to keep agreeing. The
 * table is built on first use, and the pointers handed out lead into it.
 */
#include "ai/ai_template_library.h"

#include "ai/ai_digests.h"

namespace glimmora {

// Derives the gateway's id from the local one by turning each underscore into a hyphen:
// `formula_racer` becomes `formula-racer`, and `astronaut` stays as it is. As no second id is
// stored, renaming a template's `id` also changes the id sent to the gateway, and styles that
// saved the old one are no longer found by `findTemplate`.
QString AiTemplateDefinition::gatewayStyleId() const {
    // `replace` changes the string it is called on, so it works on a copy; `id` itself must keep
    // its underscores because `findTemplate` compares with it.
    QString styleId = id;
    // Two ids that differ only in `_` against `-` would end up the same here. No id in the table
    // contains a hyphen, and new ones should keep to that.
    return styleId.replace(QLatin1Char('_'), QLatin1Char('-'));
}

// Each entry gives the local id, a title, a short tagline and the prompt, in that order. The
// prompt is made of adjacent literals that the compiler joins without adding anything, so the
// space at each break has to stand in one of the two pieces; that is why some pieces begin with a
// space. Losing one alters the prompt and breaks the comparison with styles already saved. Ids
// must be unique, since the lookup stops at the first match. The function-local static is
// initialised once, on the first call, even when several threads arrive together.
const QList<AiTemplateDefinition>& AiTemplateLibrary::templates() {
    // The gateway knows these prompts by heart: a change to any of them turns every style made
    // from it into one that needs registration.
    static const QList<AiTemplateDefinition> library{
        {QStringLiteral("astronaut"), QStringLiteral("Astronaut"),
         QStringLiteral("Step into space."),
         QStringLiteral(
             "Transform the person in the provided photograph into a realistic astronaut. "
             "Preserve the person's facial identity, facial structure, skin tone, hairstyle "
             "and recognizable features so the result clearly looks like the same individual. "
             "Dress the person in a premium realistic astronaut suit and place them in a "
             "cinematic outer-space or lunar-base environment. Create a photorealistic image "
             "with dramatic but clean lighting. Allow natural variation in pose, camera "
             "framing, background details and lighting between generations while keeping the "
             "astronaut theme consistent. The person must remain clearly recognizable as the "
             "same individual.")},
        {QStringLiteral("formula_racer"), QStringLiteral("Formula Racer"),
         QStringLiteral("Your racing moment."),
         QStringLiteral(
             "Transform the person in the provided photograph into a professional formula "
             "racing driver. Preserve the person's facial identity, facial structure, skin "
             "tone, hairstyle and recognizable features so the generated person clearly looks "
             "like the same individual. Dress the person in a premium professional racing suit"
             " and place them in a realistic racing paddock or trackside environment. Create a"
             " photorealistic cinematic image. Allow natural variation in pose, framing, "
             "lighting and background details between generations while keeping the racing "
             "theme consistent. Avoid official team logos and copyrighted branding. The "
             "photographed person must remain clearly recognizable as the same individual.")},
        {QStringLiteral("supercar"), QStringLiteral("Supercar"),
         QStringLiteral("Luxury and speed."),
         QStringLiteral(
             "Transform the person in the provided photograph into a stylish luxury supercar "
             "lifestyle portrait. Preserve the person's facial identity, facial structure, "
             "skin tone, hairstyle and recognizable features so the result clearly looks like "
             "the same individual. Dress the person in fashionable premium clothing and place "
             "them beside an impressive exotic supercar in a high-end outdoor or showroom-like"
             " setting. Create a photorealistic cinematic image with aspirational lighting and"
             " composition. Allow natural variation in pose, car angle, camera framing and "
             "lighting between generations while keeping the supercar lifestyle theme "
             "consistent. Avoid official logos and trademark-heavy branding. The person must "
             "remain clearly recognizable as the same individual.")},
        {QStringLiteral("moto_rider"), QStringLiteral("Moto Rider"),
         QStringLiteral("Ride the thrill."),
         QStringLiteral(
             "Transform the person in the provided photograph into a professional superbike or"
             " motorsport rider. Preserve the person's facial identity, facial structure, skin"
             " tone, hairstyle and recognizable features so the generated result clearly looks"
             " like the same individual. Dress the person in high-end rider gear and place "
             "them in a dynamic trackside or premium bike-themed environment. Create a "
             "photorealistic cinematic image. Allow natural variation in pose, framing, gear "
             "details, background and lighting between generations while keeping the rider "
             "theme consistent. Avoid official racing logos and copyrighted branding. The "
             "person must remain clearly recognizable as the same individual.")},
        {QStringLiteral("christmas"), QStringLiteral("Christmas"),
         QStringLiteral("A festive portrait."),
         QStringLiteral(
             "Transform the person in the provided photograph into a warm and festive "
             "Christmas-themed portrait. Preserve the person's facial identity, facial "
             "structure, skin tone, hairstyle and recognizable features so the result clearly "
             "looks like the same individual. Dress the person in elegant festive winter "
             "clothing or a tasteful holiday-inspired look and place them in a cozy Christmas "
             "setting with lights, decorations and seasonal ambience. Create a photorealistic "
             "image with warm cinematic lighting. Allow natural variation in pose, framing, "
             "festive decor and lighting between generations while keeping the Christmas theme"
             " consistent. The person must remain clearly recognizable as the same individual.")},
        {QStringLiteral("winter_explorer"), QStringLiteral("Winter Explorer"),
         QStringLiteral("Adventure in the cold."),
         QStringLiteral(
             "Transform the person in the provided photograph into a winter explorer in a "
             "scenic cold-weather setting. Preserve the person's facial identity, facial "
             "structure, skin tone, hairstyle and recognizable features so the result clearly "
             "looks like the same individual. Dress the person in realistic premium winter "
             "outdoor clothing and place them in a snowy mountain, ice-field or alpine travel "
             "environment. Create a photorealistic cinematic image. Allow natural variation in"
             " pose, framing, snow details, weather mood and lighting between generations "
             "while keeping the winter explorer theme consistent. The person must remain "
             "clearly recognizable as the same individual.")},
        {QStringLiteral("mountain_trekker"), QStringLiteral("Mountain Trekker"),
         QStringLiteral("Into the wild."),
         QStringLiteral(
             "Transform the person in the provided photograph into a rugged mountain trekker "
             "or outdoor adventurer. Preserve the person's facial identity, facial structure, "
             "skin tone, hairstyle and recognizable features so the result clearly looks like "
             "the same individual. Dress the person in realistic trekking or hiking gear and "
             "place them in a scenic mountain trail or nature adventure environment. Create a "
             "photorealistic cinematic image with natural outdoor lighting. Allow natural "
             "variation in pose, framing, trail scenery and atmosphere between generations "
             "while keeping the trekking theme consistent. The person must remain clearly "
             "recognizable as the same individual.")},
        {QStringLiteral("cinematic_portrait"), QStringLiteral("Cinematic Portrait"),
         QStringLiteral("A dramatic screen-worthy look."),
         QStringLiteral(
             "Transform the person in the provided photograph into a high-end cinematic "
             "portrait while preserving the person's facial identity, facial structure, skin "
             "tone, hairstyle and recognizable features so the result clearly looks like the "
             "same individual. Create a photorealistic hero-style portrait with polished "
             "styling, strong composition and dramatic cinematic lighting. Place the person in"
             " a visually rich environment appropriate for a film-like portrait, while "
             "allowing natural variation in pose, framing, color mood and background details "
             "between generations. The person must remain clearly recognizable as the same "
             "individual.")},
        {QStringLiteral("futuristic"), QStringLiteral("Futuristic"),
         QStringLiteral("A vision of tomorrow."),
         QStringLiteral(
             "Transform the person in the provided photograph into a character from a "
             "futuristic world. Preserve the person's facial identity, facial structure, skin "
             "tone, hairstyle and recognizable features so the result clearly looks like the "
             "same individual. Dress the person in stylish futuristic clothing and place them "
             "in a sleek sci-fi environment such as a neon-lit city, advanced urban space or "
             "high-tech setting. Create a photorealistic cinematic image. Allow natural "
             "variation in pose, framing, lighting and environmental details between "
             "generations while keeping the futuristic theme consistent. The person must "
             "remain clearly recognizable as the same individual.")},
        {QStringLiteral("royal_portrait"), QStringLiteral("Royal Portrait"),
         QStringLiteral("A timeless regal look."),
         QStringLiteral(
             "Transform the person in the provided photograph into a regal royal portrait "
             "while preserving the person's facial identity, facial structure, skin tone, "
             "hairstyle and recognizable features so the result clearly looks like the same "
             "individual. Dress the person in elegant royal or ceremonial attire and place "
             "them in a luxurious palace-inspired setting. Create a photorealistic portrait "
             "with rich textures, premium detail and graceful cinematic lighting. Allow "
             "natural variation in pose, framing, costume details and background between "
             "generations while keeping the royal theme consistent. The person must remain "
             "clearly recognizable as the same individual.")},
        {QStringLiteral("superhero"), QStringLiteral("Superhero"),
         QStringLiteral("Power in portrait form."),
         QStringLiteral(
             "Transform the person in the provided photograph into a powerful superhero-style "
             "character while preserving the person's facial identity, facial structure, skin "
             "tone, hairstyle and recognizable features so the result clearly looks like the "
             "same individual. Dress the person in an original premium superhero-inspired "
             "costume and place them in a dramatic cinematic hero environment. Create a "
             "photorealistic image with bold heroic composition and lighting. Allow natural "
             "variation in pose, framing, costume details and environment between generations "
             "while keeping the superhero theme consistent. Avoid copying specific copyrighted"
             " characters or logos. The person must remain clearly recognizable as the same "
             "individual.")},
        {QStringLiteral("magazine_cover"), QStringLiteral("Magazine Cover"),
         QStringLiteral("Front-page style."),
         QStringLiteral(
             "Transform the person in the provided photograph into a glamorous magazine-cover-"
             "style portrait. Preserve the person's facial identity, facial structure, skin "
             "tone, hairstyle and recognizable features so the result clearly looks like the "
             "same individual. Style the person in polished fashion-forward clothing and "
             "create a premium editorial portrait with magazine-quality lighting and "
             "composition. Create a photorealistic image with clean styling and striking "
             "visual appeal. Allow natural variation in pose, framing, fashion details and "
             "lighting between generations while keeping the editorial theme consistent. The "
             "person must remain clearly recognizable as the same individual.")},
        {QStringLiteral("rockstar"), QStringLiteral("Rockstar"), QStringLiteral("Own the stage."),
         QStringLiteral(
             "Transform the person in the provided photograph into a charismatic rockstar or "
             "live-performance artist while preserving the person's facial identity, facial "
             "structure, skin tone, hairstyle and recognizable features so the result clearly "
             "looks like the same individual. Dress the person in stylish stage-ready "
             "performance clothing and place them in a concert or backstage-inspired "
             "environment. Create a photorealistic cinematic image with energetic lighting and"
             " atmosphere. Allow natural variation in pose, framing, stage effects and mood "
             "between generations while keeping the rockstar theme consistent. The person must"
             " remain clearly recognizable as the same individual.")},
        {QStringLiteral("corporate_campaign"), QStringLiteral("Corporate Campaign"),
         QStringLiteral("Professional and polished."),
         QStringLiteral(
             "Transform the person in the provided photograph into a polished corporate "
             "campaign portrait while preserving the person's facial identity, facial "
             "structure, skin tone, hairstyle and recognizable features so the result clearly "
             "looks like the same individual. Dress the person in smart professional attire "
             "and place them in a premium business, office or brand-campaign style setting. "
             "Create a photorealistic high-end promotional portrait with clean composition and"
             " confident lighting. Allow natural variation in pose, framing, background "
             "styling and lighting between generations while keeping the corporate campaign "
             "theme consistent. The person must remain clearly recognizable as the same "
             "individual.")},
        {QStringLiteral("festival"), QStringLiteral("Festival"),
         QStringLiteral("Bright, lively, memorable."),
         QStringLiteral(
             "Transform the person in the provided photograph into a vibrant festival-themed "
             "portrait while preserving the person's facial identity, facial structure, skin "
             "tone, hairstyle and recognizable features so the result clearly looks like the "
             "same individual. Dress the person in visually rich festive attire and place them"
             " in a celebratory environment with colorful decor, lights or event-inspired "
             "details. Create a photorealistic image with energetic but elegant composition. "
             "Allow natural variation in pose, framing, costume details and festive elements "
             "between generations while keeping the festival theme consistent. The person must"
             " remain clearly recognizable as the same individual.")},
        {QStringLiteral("red_carpet"), QStringLiteral("Red Carpet"),
         QStringLiteral("A celebrity-style arrival."),
         QStringLiteral(
             "Transform the person in the provided photograph into a red-carpet celebrity-"
             "style portrait while preserving the person's facial identity, facial structure, "
             "skin tone, hairstyle and recognizable features so the result clearly looks like "
             "the same individual. Dress the person in glamorous formal attire and place them "
             "in a premium event or red-carpet-inspired setting with elegant lighting and "
             "atmosphere. Create a photorealistic cinematic image. Allow natural variation in "
             "pose, framing, lighting and event details between generations while keeping the "
             "red-carpet theme consistent. The person must remain clearly recognizable as the "
             "same individual.")},
        {QStringLiteral("luxury_traveler"), QStringLiteral("Luxury Traveler"),
         QStringLiteral("Travel in style."),
         QStringLiteral(
             "Transform the person in the provided photograph into a luxury travel lifestyle "
             "portrait while preserving the person's facial identity, facial structure, skin "
             "tone, hairstyle and recognizable features so the result clearly looks like the "
             "same individual. Dress the person in stylish premium travel wear and place them "
             "in a sophisticated travel-related environment such as a high-end resort, scenic "
             "airport lounge or luxury destination setting. Create a photorealistic "
             "aspirational image. Allow natural variation in pose, framing, destination "
             "details and lighting between generations while keeping the luxury travel theme "
             "consistent. The person must remain clearly recognizable as the same individual.")},
        {QStringLiteral("gamer"), QStringLiteral("Gamer"), QStringLiteral("Level up your look."),
         QStringLiteral(
             "Transform the person in the provided photograph into a modern gamer or esports-"
             "hero-style portrait while preserving the person's facial identity, facial "
             "structure, skin tone, hairstyle and recognizable features so the result clearly "
             "looks like the same individual. Dress the person in contemporary gaming-inspired"
             " apparel and place them in a dynamic neon-lit gaming or esports environment. "
             "Create a photorealistic cinematic image with energetic lighting and strong "
             "visual impact. Allow natural variation in pose, framing, color mood and "
             "background details between generations while keeping the gaming theme "
             "consistent. Avoid copyrighted game characters or logos. The person must remain "
             "clearly recognizable as the same individual.")},
        {QStringLiteral("chef"), QStringLiteral("Chef"), QStringLiteral("A culinary portrait."),
         QStringLiteral(
             "Transform the person in the provided photograph into a professional chef-style "
             "portrait while preserving the person's facial identity, facial structure, skin "
             "tone, hairstyle and recognizable features so the result clearly looks like the "
             "same individual. Dress the person in premium chef attire and place them in an "
             "elegant culinary or modern kitchen environment. Create a photorealistic polished"
             " image with clean, appetizing visual style. Allow natural variation in pose, "
             "framing, kitchen background and lighting between generations while keeping the "
             "chef theme consistent. The person must remain clearly recognizable as the same "
             "individual.")},
        {QStringLiteral("golden_glam"), QStringLiteral("Golden Glam"),
         QStringLiteral("Elegant and radiant."),
         QStringLiteral(
             "Transform the person in the provided photograph into an elegant glamorous "
             "portrait while preserving the person's facial identity, facial structure, skin "
             "tone, hairstyle and recognizable features so the result clearly looks like the "
             "same individual. Style the person in luxurious fashionable attire and place them"
             " in a visually rich premium portrait setting with warm golden lighting and "
             "refined detail. Create a photorealistic glamorous image. Allow natural variation"
             " in pose, framing, styling and lighting between generations while keeping the "
             "elegant glam theme consistent. The person must remain clearly recognizable as "
             "the same individual.")},

    };
    // Hands out the one shared list, not a copy. `findTemplate` returns pointers to its elements,
    // which stay valid because the list is const and lives until the program's static objects are
    // destroyed. Returned by value, the list would be gone when the lookup ends and the pointers
    // would dangle.
    return library;
}

// Scans the table from the front for an exact, case-sensitive match; `chef`, for example, is found
// at the nineteenth of twenty entries. Null stands for a missing id as well as an unknown one, and
// the synchroniser registers a style of either sort as `custom`. The pointer belongs to the
// library, so callers must not delete it.
const AiTemplateDefinition*
AiTemplateLibrary::findTemplate(const std::optional<QString>& templateId) {
    // Has to come before the loop, which dereferences `templateId`; doing that on an empty
    // optional is undefined behaviour. Callers can therefore pass a style's template id on without
    // testing it first.
    if (!templateId) {
        return nullptr;
    }
    // The loop variable must stay a reference: its address is returned below, and the address of a
    // per-iteration copy would be invalid as soon as the function returned.
    for (const AiTemplateDefinition& aiTemplate : templates()) {
        // Compares the local form with underscores. The gateway's form is not accepted:
        // `moto-rider` finds nothing, `moto_rider` does.
        if (aiTemplate.id == *templateId) {
            return &aiTemplate;
        }
    }
    // An id that is not in the table, such as one saved before its template was renamed, is no
    // error. The style can still be generated through a registration of its own.
    return nullptr;
}

// Tells whether a style still has the template's wording, ignoring only white space at the two
// ends. Inside the text everything counts, so a changed capital or a doubled space makes it a
// different prompt. The synchroniser clears the registration of a matching style, and
// `gatewayStyleIdForEventStyle` must then recognise the same style as a match, or it would be left
// without a gateway id.
bool AiTemplateLibrary::promptMatchesTemplate(const AiTemplateDefinition& aiTemplate,
                                              const QString& prompt) {
    // Both sides are trimmed, so a prompt saved with a trailing line break still counts as
    // unchanged. This fits the synchroniser, which trims the prompt it sends for registration.
    return aiTemplate.prompt.trimmed() == prompt.trimmed();
}

// Goes from a local template id straight to the gateway's id without looking at a prompt:
// `red_carpet` gives `red-carpet` even if a style made from it has been edited since. Where the
// style itself is at hand, `gatewayStyleIdForEventStyle` takes its wording into account.
std::optional<QString>
AiTemplateLibrary::gatewayStyleIdForTemplate(const std::optional<QString>& templateId) {
    const AiTemplateDefinition* aiTemplate = findTemplate(templateId);
    // Covers both a missing and an unknown id, which the caller cannot tell apart from the result.
    // It also guards the call through the pointer below.
    if (aiTemplate == nullptr) {
        return std::nullopt;
    }
    return aiTemplate->gatewayStyleId();
}

// Picks the style id for a photo: a registration that fits the current prompt first, then the
// template's own id, otherwise none. A style made from `gamer` with its original prompt and no
// registration gives `gamer`. After its prompt is edited the result is empty until the
// synchroniser has registered the new text; if the gateway answers with the reference `r7` and a
// matching hash, the result is `event:r7`. Whether the style is enabled plays no part here.
std::optional<QString> AiTemplateLibrary::gatewayStyleIdForEventStyle(const EventAiStyle& style) {
    // A const reference works whether the getter returns a reference or a value, since binding a
    // temporary to it extends the temporary's life to the end of the method.
    const std::optional<QString>& reference = style.gatewayStyleRef();
    // Asks for the same things as the synchroniser does before it keeps a registration without
    // calling the gateway; change one and the other must follow. The hash ties the reference to
    // the wording it was issued for: after an edit `aiPromptHash` no longer fits, and the outdated
    // reference is passed over instead of standing for a prompt the style no longer has. The
    // revision is not compared with anything, it only has to be there. The hash is computed last,
    // once the cheaper tests have passed.
    if (reference && !reference->isEmpty() && style.gatewayRevision() &&
        style.gatewayPromptHash() == aiPromptHash(style.prompt())) {
        // The synchroniser stores the reference just as the gateway returned it, so the prefix is
        // added here; storing it with the prefix would double it. No template id contains a colon,
        // which keeps the two forms apart.
        return QStringLiteral("event:") + *reference;
    }
    // Reached when the registration is missing, incomplete or made for another wording. For an
    // untouched template this is the usual way, because the synchroniser clears its registration.
    const AiTemplateDefinition* aiTemplate = findTemplate(style.templateId());
    // The null test must come first, as the comparison needs a real template. The prompt test
    // keeps an edited style from going out under the template's id, which stands for the original
    // wording.
    if (aiTemplate != nullptr && promptMatchesTemplate(*aiTemplate, style.prompt())) {
        return aiTemplate->gatewayStyleId();
    }
    // The prompt is neither registered nor that of a known template, so there is no id to send.
    // Callers have to handle this as a style that is not ready; for an enabled style, a successful
    // synchronisation of the event's enabled AI settings supplies the registration.
    return std::nullopt;
}

} // namespace glimmora
