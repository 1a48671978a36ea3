/*
 * Checks the template library from three sides: the list with its order and texts, the lookup by
 * id, and the choice of a gateway style for an event style. That choice follows a fixed order: a
 * valid registration wins, then the built-in style of an unedited template, and otherwise there is
 * no style. Data functions fill the rows and the test function of the same name runs once per row.
 * The expected prompts and hashes are written out here, apart from the library, so a change to a
 * template text has to be made in both places.
 */
#include "ai/ai_digests.h"
#include "ai/ai_template_library.h"
#include "event/event_ai_style.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <optional>

using namespace glimmora;

// Both types are columns of data rows, which store their values by metatype. The optional lets a
// row say "no value" as distinct from an empty text.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(glimmora::EventAiStyle)

namespace {

// The pieces are joined without anything between them, so the blank between two words sits either
// at the end of one piece or at the start of the next, as in "Preserve" and " the".
QString astronautPrompt() {
    return QStringLiteral(
        "Transform the person in the provided photograph into a realistic astronaut. Preserve"
        " the person's facial identity, facial structure, skin tone, hairstyle and "
        "recognizable features so the result clearly looks like the same individual. Dress "
        "the person in a premium realistic astronaut suit and place them in a cinematic "
        "outer-space or lunar-base environment. Create a photorealistic image with dramatic "
        "but clean lighting. Allow natural variation in pose, camera framing, background "
        "details and lighting between generations while keeping the astronaut theme "
        "consistent. The person must remain clearly recognizable as the same individual.");
}

// The rows below edit this text by phrase: "premium professional" and "racing driver" each have to
// stay in it exactly as they are, the latter across the seam of two pieces.
QString formulaRacerPrompt() {
    return QStringLiteral(
        "Transform the person in the provided photograph into a professional formula racing "
        "driver. Preserve the person's facial identity, facial structure, skin tone, "
        "hairstyle and recognizable features so the generated person clearly looks like the "
        "same individual. Dress the person in a premium professional racing suit and place "
        "them in a realistic racing paddock or trackside environment. Create a photorealistic"
        " cinematic image. Allow natural variation in pose, framing, lighting and background "
        "details between generations while keeping the racing theme consistent. Avoid "
        "official team logos and copyrighted branding. The photographed person must remain "
        "clearly recognizable as the same individual.");
}

// Belongs to the last template, so that both ends of the list are compared word for word.
QString goldenGlamPrompt() {
    return QStringLiteral(
        "Transform the person in the provided photograph into an elegant glamorous portrait "
        "while preserving the person's facial identity, facial structure, skin tone, "
        "hairstyle and recognizable features so the result clearly looks like the same "
        "individual. Style the person in luxurious fashionable attire and place them in a "
        "visually rich premium portrait setting with warm golden lighting and refined detail."
        " Create a photorealistic glamorous image. Allow natural variation in pose, framing, "
        "styling and lighting between generations while keeping the elegant glam theme "
        "consistent. The person must remain clearly recognizable as the same individual.");
}

// The racer prompt with one word changed.
QString editedRacerPrompt() {
    // Replacing works in place and does nothing when the phrase is not found; the rows for edited
    // templates would then quietly test an unedited one.
    QString prompt = formulaRacerPrompt();
    return prompt.replace(QStringLiteral("premium professional"),
                          QStringLiteral("classic professional"));
}

// What the gateway hands back for a style. Each part is optional on its own, so a row can leave
// out just one and show that the registration no longer counts. With all three empty the style was
// never registered.
struct Registration {
    std::optional<QString> reference;
    std::optional<QString> promptHash;
    std::optional<qint64> revision;
};

// Id, name and the enabled flag are the same in all rows; the result is meant to depend on the
// prompt, the template id and the registration alone.
EventAiStyle makeStyle(const QString& prompt, const std::optional<QString>& templateId,
                       const Registration& registration = {}) {
    return EventAiStyle({.id = QStringLiteral("style-1"),
                         .name = QStringLiteral("Racer"),
                         .prompt = prompt,
                         .templateId = templateId,
                         .enabled = true,
                         .gatewayStyleRef = registration.reference,
                         .gatewayPromptHash = registration.promptHash,
                         .gatewayRevision = registration.revision});
}

// A registration the gateway returned for `registeredPrompt`.
Registration registeredFor(const QString& registeredPrompt, qint64 revision = 2) {
    // The hash ties the registration to this one prompt: used with a style of another text, it is
    // outdated.
    return {QStringLiteral("evs_7f3a"), aiPromptHash(registeredPrompt), revision};
}

// Typed as optionals so that they fit the columns directly. The second one serves both as "no
// template id" in a style and as "no gateway style" in an expected result.
const std::optional<QString> racer = QStringLiteral("formula_racer");
const std::optional<QString> none = std::nullopt;

// A data row accepts only values of the exact column type. The parameter turns a plain text into
// the optional the column asks for.
void addStyleRow(const char* name, const EventAiStyle& style,
                 const std::optional<QString>& expected) {
    QTest::newRow(name) << style << expected;
}

void addStyleRows() {
    const QString prompt = formulaRacerPrompt();
    const QString edited = editedRacerPrompt();
    // Valid for the edited prompt only: reference evs_7f3a, the hash of that text and revision 2.
    // Rows that break a registration change one part of it.
    const Registration current = registeredFor(edited);
    // A registered style is addressed as "event:" followed by its reference, a built-in one by the
    // template's hyphenated gateway id.
    const std::optional<QString> event = QStringLiteral("event:evs_7f3a");
    const std::optional<QString> builtIn = QStringLiteral("formula-racer");

    addStyleRow("unedited template", makeStyle(prompt, racer), builtIn);
    // White space at both ends is ignored when the prompt is compared with its template.
    addStyleRow("template with trailing line break", makeStyle(prompt + u'\n', racer), builtIn);
    addStyleRow("template with blanks at both ends",
                makeStyle(QStringLiteral("  \t") + prompt + QStringLiteral(" \r\n"), racer),
                builtIn);
    // Inside the text white space does count: one extra blank makes it an edited prompt, and
    // without a registration there is no style for it.
    addStyleRow("template with inner white space doubled",
                makeStyle(QString(prompt).replace(QStringLiteral("racing driver"),
                                                  QStringLiteral("racing  driver")),
                          racer),
                none);
    // The template id alone is not enough, since the built-in style would ignore the operator's
    // edit.
    addStyleRow("edited template not registered", makeStyle(edited, racer), none);
    addStyleRow("edited template registered", makeStyle(edited, racer, current), event);
    // A revision of 0 is still a revision.
    addStyleRow("registered at revision 0, blanks at both ends",
                makeStyle(edited + QStringLiteral("\n\n"), racer, registeredFor(edited, 0)), event);
    // The stored hash is that of the text before the addition, so the registration is outdated;
    // the text is not the template's either, which rules out the built-in style.
    addStyleRow("prompt changed after registration",
                makeStyle(edited + QStringLiteral(" Add a trophy."), racer, current), none);
    // Reference and hash both fit, yet a registration without a revision does not count.
    addStyleRow("registered without revision",
                makeStyle(edited, racer, {current.reference, current.promptHash, std::nullopt}),
                none);
    // The same incomplete registration does no harm here, because the unedited text can fall back
    // to the built-in style.
    addStyleRow(
        "unedited template registered without revision",
        makeStyle(prompt, racer, {QStringLiteral("evs_7f3a"), aiPromptHash(prompt), std::nullopt}),
        builtIn);
    // Both ways are open, which shows the order: the registration is looked at before the
    // template.
    addStyleRow("unedited template with valid registration",
                makeStyle(prompt, racer, registeredFor(prompt)), event);
    // An empty reference is treated like none, although hash and revision are in order. The next
    // row shows the fallback to the built-in style in the same situation.
    addStyleRow("empty reference",
                makeStyle(edited, racer, {QStringLiteral(""), current.promptHash, 2}), none);
    addStyleRow("empty reference on unedited template",
                makeStyle(prompt, racer, {QStringLiteral(""), aiPromptHash(prompt), 2}), builtIn);
    addStyleRow("no stored prompt hash",
                makeStyle(edited, racer, {current.reference, std::nullopt, 2}), none);
    // The hashes are compared letter by letter, so the same digest in upper case does not match.
    addStyleRow("stored prompt hash in upper case",
                makeStyle(edited, racer, {current.reference, current.promptHash->toUpper(), 2}),
                none);
    // Without a template the registration is all that counts.
    addStyleRow("custom style registered",
                makeStyle(QStringLiteral("Paint me as a pirate."), none,
                          registeredFor(QStringLiteral("Paint me as a pirate."))),
                event);
    addStyleRow("custom style not registered", makeStyle(QStringLiteral("Paint me."), none), none);
    // The text is not searched for among the templates; without an id even an exact template
    // prompt is a custom one.
    addStyleRow("template prompt without template id", makeStyle(prompt, none), none);
    addStyleRow("unknown template id", makeStyle(prompt, QStringLiteral("anime")), none);
    addStyleRow("template id in other case", makeStyle(prompt, QStringLiteral("Formula_Racer")),
                none);
    // The prompt is compared with the template its id names, so the exact text of a different one
    // counts as an edit.
    addStyleRow("prompt of another template", makeStyle(astronautPrompt(), racer), none);
}

} // namespace

class TestAiTemplateLibrary : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a data function with its test by the "_data" ending, so the two names have to
    // be changed together.
    void templatesInChooserOrder_data();
    void templatesInChooserOrder();
    void templateIdsAreUniqueWords();
    void promptsWordForWord_data();
    void promptsWordForWord();
    void templateLookup_data();
    void templateLookup();
    void gatewayStyleIdForEventStyle_data();
    void gatewayStyleIdForEventStyle();
};

void TestAiTemplateLibrary::templatesInChooserOrder_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("gatewayStyleId");
    // SHA-256 of the exact prompt text, so that every character of every prompt is checked.
    QTest::addColumn<QByteArray>("promptSha256");

    // The order of the entries is part of the test: an entry's index is the position expected in
    // the library. A new template needs its entry at the same place, with the hash of its prompt
    // in lower case.
    const struct {
        const char* id;
        const char* title;
        const char* subtitle;
        const char* gatewayStyleId;
        const char* promptSha256;
    } rows[] = {
        {"astronaut", "Astronaut", "Step into space.", "astronaut",
         "52446c95264eceeae6c8894a5c8ff1b6ca39f4b553992afbbc111d883776d32a"},
        {"formula_racer", "Formula Racer", "Your racing moment.", "formula-racer",
         "fcf6241551bde3e99be322d01c63c2df8a22963e8827ef9d1969971a2060eaee"},
        {"supercar", "Supercar", "Luxury and speed.", "supercar",
         "e1ecbd87dcb6e35ea87636d6b77e219a7ef7c327f4d211b2d55134f233f2ed58"},
        {"moto_rider", "Moto Rider", "Ride the thrill.", "moto-rider",
         "f5daa7e1d686526f314daa449c600c95c2b01100843b650b6d9b63e6c3241bd7"},
        {"christmas", "Christmas", "A festive portrait.", "christmas",
         "1c07c854ad629d4b6301606d9a37b72fb2d1a973fdbdd3bb8fbdbcc168fe4bb2"},
        {"winter_explorer", "Winter Explorer", "Adventure in the cold.", "winter-explorer",
         "907f8e1d86526105898faf2259b77ee56b8e12633be2e6c9654d16d590772750"},
        {"mountain_trekker", "Mountain Trekker", "Into the wild.", "mountain-trekker",
         "3ed7c83095d9295d1544dd7990b2efe859ac4a1aaeca02d6ac4a807c9e90db54"},
        {"cinematic_portrait", "Cinematic Portrait", "A dramatic screen-worthy look.",
         "cinematic-portrait", "734dab0681421afe2493d38a05a818ba024621f6b0ccf32abce4ec467fd666cd"},
        {"futuristic", "Futuristic", "A vision of tomorrow.", "futuristic",
         "515e3b8b3169b1fc26244880911b6574c6364a52d37cef4b1a73768597c17bfa"},
        {"royal_portrait", "Royal Portrait", "A timeless regal look.", "royal-portrait",
         "fd97f2b9a2a65f7faa9cc1e840d837234cc4830c9374dc73329964228e72bad1"},
        {"superhero", "Superhero", "Power in portrait form.", "superhero",
         "9fbca1a836a1bd7a04a9b39ce128a634ff2474ee2898bde2f6dc1e143f8c6ab1"},
        {"magazine_cover", "Magazine Cover", "Front-page style.", "magazine-cover",
         "822412c6366493e60eb1246e2657062a9ae9c85eefce4b41f7a8510f61257924"},
        {"rockstar", "Rockstar", "Own the stage.", "rockstar",
         "b58c0769af15c6c61bcc98bc8cdbdd3dc0799e3288ba9b7eab71fd3d3631ffa7"},
        {"corporate_campaign", "Corporate Campaign", "Professional and polished.",
         "corporate-campaign", "0350d70750d6e4545c8a5de2ceb9aa58d4171e36dafe1b7b1e62433f1fab9580"},
        {"festival", "Festival", "Bright, lively, memorable.", "festival",
         "a2775aa95cc50a68fbf4a7a405b32e5af8fc2e1231402fe75e2dd622978cfac3"},
        {"red_carpet", "Red Carpet", "A celebrity-style arrival.", "red-carpet",
         "639a0879ff9b4bf93acd5c596b7737f3b9323ea234ad6c9087272ae7fd12f19e"},
        {"luxury_traveler", "Luxury Traveler", "Travel in style.", "luxury-traveler",
         "1769ec58c1b6a62d43b1eea45d555b5bb27fd19ac2222009954b096af0231c24"},
        {"gamer", "Gamer", "Level up your look.", "gamer",
         "b605ae18754aee8a8be6b35c4cf793f6db4c7d2cfa408b74e9ba9f43834e4bbc"},
        {"chef", "Chef", "A culinary portrait.", "chef",
         "38cc20d5277160c09f7c188f1514a267ce2b7ca8ca9b5854d97f05a969627b8a"},
        {"golden_glam", "Golden Glam", "Elegant and radiant.", "golden-glam",
         "02abcd0d73365ea31e58266e63b7008c219800d90b3f44581e0aa80a832ce393"},
    };
    // A different count leaves the function before a row is added. Without this check an extra
    // template at the end of the library would go unnoticed.
    QCOMPARE(AiTemplateLibrary::templates().size(), qsizetype(std::size(rows)));
    int position = 0;
    for (const auto& row : rows) {
        // Values go in by the order of the columns above. The counter starts at 0, so
        // "formula_racer" is expected at position 1 and "red_carpet" at 15.
        QTest::newRow(row.id) << position++ << QString::fromLatin1(row.id)
                              << QString::fromLatin1(row.title) << QString::fromLatin1(row.subtitle)
                              << QString::fromLatin1(row.gatewayStyleId)
                              << QByteArray(row.promptSha256);
    }
}

void TestAiTemplateLibrary::templatesInChooserOrder() {
    QFETCH(int, position);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QString, gatewayStyleId);
    QFETCH(QByteArray, promptSha256);

    const AiTemplateDefinition& aiTemplate = AiTemplateLibrary::templates().at(position);
    QCOMPARE(aiTemplate.id, id);
    QCOMPARE(aiTemplate.title, title);
    QCOMPARE(aiTemplate.subtitle, subtitle);
    // The gateway id has hyphens where the template id has underscores: "moto_rider" becomes
    // "moto-rider".
    QCOMPARE(aiTemplate.gatewayStyleId(), gatewayStyleId);
    // The hash is taken over the UTF-8 bytes, and toHex gives lower-case digits like those in the
    // table.
    QCOMPARE(
        QCryptographicHash::hash(aiTemplate.prompt.toUtf8(), QCryptographicHash::Sha256).toHex(),
        promptSha256);
}

void TestAiTemplateLibrary::templateIdsAreUniqueWords() {
    // Lower-case words joined by single underscores: "red_carpet" fits, while "Red_carpet",
    // "red__carpet" and "red-carpet" do not.
    const QRegularExpression words(QStringLiteral("^[a-z]+(_[a-z]+)*$"));
    QSet<QString> ids;
    for (const AiTemplateDefinition& aiTemplate : AiTemplateLibrary::templates()) {
        QVERIFY2(words.match(aiTemplate.id).hasMatch(), qPrintable(aiTemplate.id));
        ids.insert(aiTemplate.id);
    }
    // A set keeps a repeated id once, so a duplicate makes it smaller than the list.
    QCOMPARE(ids.size(), AiTemplateLibrary::templates().size());
}

void TestAiTemplateLibrary::promptsWordForWord_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("prompt");

    // Three prompts stand for the rest. When one differs, this test shows the texts themselves,
    // where the hash only tells that something changed.
    QTest::newRow("first") << QStringLiteral("astronaut") << astronautPrompt();
    QTest::newRow("with a second word") << QStringLiteral("formula_racer") << formulaRacerPrompt();
    QTest::newRow("last") << QStringLiteral("golden_glam") << goldenGlamPrompt();
}

void TestAiTemplateLibrary::promptsWordForWord() {
    QFETCH(QString, id);
    QFETCH(QString, prompt);

    const AiTemplateDefinition* aiTemplate = AiTemplateLibrary::findTemplate(id);
    // Leaves the test here if the id is unknown, before the pointer is used.
    QVERIFY(aiTemplate != nullptr);
    QCOMPARE(aiTemplate->prompt, prompt);
}

void TestAiTemplateLibrary::templateLookup_data() {
    QTest::addColumn<std::optional<QString>>("templateId");
    QTest::addColumn<std::optional<QString>>("gatewayStyleId");

    // Wraps the text so that its type is that of the column.
    const auto text = [](const char* value) { return std::optional(QString::fromLatin1(value)); };
    QTest::newRow("red carpet") << text("red_carpet") << text("red-carpet");
    QTest::newRow("first") << text("astronaut") << text("astronaut");
    QTest::newRow("last") << text("golden_glam") << text("golden-glam");
    // Ids are matched exactly: other case, hyphens or a leading blank all find nothing, and no
    // attempt is made to tidy them.
    QTest::newRow("one letter upper case") << text("red_Carpet") << none;
    QTest::newRow("all upper case") << text("RED_CARPET") << none;
    QTest::newRow("gateway id is no template id") << text("red-carpet") << none;
    QTest::newRow("surrounding blank") << text(" red_carpet") << none;
    QTest::newRow("empty") << text("") << none;
    QTest::newRow("absent") << none << none;
}

void TestAiTemplateLibrary::templateLookup() {
    QFETCH(std::optional<QString>, templateId);
    QFETCH(std::optional<QString>, gatewayStyleId);

    // Both lookups get the same id and have to agree: a gateway id without a template, or the
    // reverse, fails.
    QCOMPARE(AiTemplateLibrary::gatewayStyleIdForTemplate(templateId), gatewayStyleId);
    const AiTemplateDefinition* aiTemplate = AiTemplateLibrary::findTemplate(templateId);
    QCOMPARE(aiTemplate != nullptr, gatewayStyleId.has_value());
    if (aiTemplate != nullptr) {
        // The id is present here, because the row without one expects no template and has failed
        // above if one was found.
        QCOMPARE(aiTemplate->id, *templateId);
    }
}

void TestAiTemplateLibrary::gatewayStyleIdForEventStyle_data() {
    QTest::addColumn<EventAiStyle>("style");
    QTest::addColumn<std::optional<QString>>("gatewayStyleId");
    addStyleRows();
}

void TestAiTemplateLibrary::gatewayStyleIdForEventStyle() {
    QFETCH(EventAiStyle, style);
    QFETCH(std::optional<QString>, gatewayStyleId);

    QCOMPARE(AiTemplateLibrary::gatewayStyleIdForEventStyle(style), gatewayStyleId);
}

QTEST_GUILESS_MAIN(TestAiTemplateLibrary)
#include "test_ai_template_library.moc"
