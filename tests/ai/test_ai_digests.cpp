/*
 * Checks the generation id and the prompt hash against SHA-256 digests fixed in advance. Qt Test
 * runs each test once per row of the function with the same name plus _data, and QFETCH reads that
 * row's columns by name. A change to the hashed text, its encoding or its trimming therefore shows
 * up as a failing row.
 */
#include "ai/ai_digests.h"

#include <QTest>

using namespace glimmora;

namespace {

// Digests below were computed outside the application, e.g.
// printf '%s' 'glimmora-ai-generation-v1|E|S' | sha256sum
const QString pirateDigest =
    QStringLiteral("eb51acd33db7531cf92a1e50940d926ac319c756f5f3beb01377dbb03610f833");
// Expected both for an empty prompt and for one that has nothing left after trimming.
const QString emptyDigest =
    QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

} // namespace

class TestAiDigests : public QObject {
    Q_OBJECT

private slots:
    void stableAiGenerationId_data();
    void stableAiGenerationId();
    void aiPromptHash_data();
    void aiPromptHash();
};

void TestAiDigests::stableAiGenerationId_data() {
    QTest::addColumn<QString>("eventId");
    QTest::addColumn<QString>("submissionId");
    QTest::addColumn<QString>("digest");

    QTest::newRow("short ids")
        << QStringLiteral("E") << QStringLiteral("S")
        << QStringLiteral("d40ed32d4f55a57953503b988dd810cfdb448825ddb0f298e307a73ae626320d");
    QTest::newRow("upload ids")
        << QStringLiteral("1772668800000000") << QStringLiteral("sub-42")
        << QStringLiteral("050857aced55b3761e6fa7a8a4838a7ac9178759e7aa548d782d989af8d3f8be");
    // Differs from the row above only in the last digit of the submission id, which must be enough
    // to give another generation id.
    QTest::newRow("next submission")
        << QStringLiteral("1772668800000000") << QStringLiteral("sub-43")
        << QStringLiteral("71814a51ef38811de133a74cc5d048c646d580fb87b726f5225074f2dabe933f");
    // The ids are hashed as UTF-8 bytes; a Latin-1 conversion would lose the Chinese characters
    // and give another digest.
    QTest::newRow("non-ASCII as UTF-8")
        << QStringLiteral("évent") << QStringLiteral("提交")
        << QStringLiteral("e6653f6df55f8d4cdf679d84b32620c3966df626fbc119487e95eefaca9bbfd8");
    // Even without ids the fixed prefix and separators are hashed, so this digest is not
    // emptyDigest.
    QTest::newRow("empty ids")
        << QString() << QString()
        << QStringLiteral("09d8f77878ff4d1d87c97d887ddaadef04a281faaa2fb8b23412b961353d8ce6");
}

void TestAiDigests::stableAiGenerationId() {
    QFETCH(QString, eventId);
    QFETCH(QString, submissionId);
    QFETCH(QString, digest);

    QCOMPARE(glimmora::stableAiGenerationId(eventId, submissionId), digest);
}

void TestAiDigests::aiPromptHash_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("digest");

    QTest::newRow("plain") << QStringLiteral("Make me a pirate.") << pirateDigest;
    QTest::newRow("leading blanks and trailing line break")
        << QStringLiteral("   Make me a pirate.\n") << pirateDigest;
    QTest::newRow("tabs and CRLF") << QStringLiteral("\tMake me a pirate.\r\n") << pirateDigest;
    // Trimming must cover Unicode white space such as U+00A0, not just ASCII blanks.
    QTest::newRow("no-break space and blank lines")
        << QStringLiteral("\u00a0\n\nMake me a pirate. \n") << pirateDigest;
    // Only the ends are trimmed: the doubled blank inside the sentence stays and changes the hash.
    QTest::newRow("inner blanks count")
        << QStringLiteral("Make me  a pirate.")
        << QStringLiteral("9220b4ac41d0a2a1ec8d3581d5aa5762bfe5bb6637c039a7017f0b4653f044bf");
    QTest::newRow("non-ASCII as UTF-8")
        << QStringLiteral("Café au lait")
        << QStringLiteral("793e7643ce558259f6fe71f9ecaaf268acbcd011a2bb4c7f561df05a133d4d08");
    QTest::newRow("empty") << QString() << emptyDigest;
    QTest::newRow("white space only") << QStringLiteral(" \t\r\n ") << emptyDigest;
}

void TestAiDigests::aiPromptHash() {
    QFETCH(QString, prompt);
    QFETCH(QString, digest);

    QCOMPARE(glimmora::aiPromptHash(prompt), digest);
}

QTEST_GUILESS_MAIN(TestAiDigests)
#include "test_ai_digests.moc"
