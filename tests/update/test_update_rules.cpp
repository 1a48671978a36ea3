/*
 * Runs table-driven checks of version parsing and ordering, of the update manifest's fields and of
 * the rule for a download address. A method ending in _data fills a table, and Qt Test runs the
 * method of the same name without that ending once per row. The parsers refuse by throwing
 * AppError, so such a check has two exits: the lines after the call demand that the row was meant
 * to pass, the catch block that it was meant to fail. Rows built with manifestWith change at most
 * one key of a valid manifest, so a refusal points at that key.
 */
#include "base/app_error.h"
#include "update/app_update_manifest.h"
#include "update/semantic_version.h"
#include "update/update_trust.h"

#include <QTest>

using namespace glimmora;

namespace {

// The one host the trust rows are measured against; the default downloadUrl in manifestWith lies
// on it too.
const QString trustedHost = QStringLiteral("updates.glimmora.app");
// Exactly 64 lower-case hexadecimal digits, so the rows for 63 and 65 digits are one short and one
// over.
const QString digest =
    QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// The manifest's text with the given keys' JSON (already encoded) in place of the defaults; an
// empty value leaves the key out.
QByteArray manifestWith(const QList<std::pair<QByteArray, QByteArray>>& overrides) {
    // A list rather than a map keeps the keys in a fixed order, so the same overrides give the
    // same bytes.
    QList<std::pair<QByteArray, QByteArray>> fields = {
        {"version", "\"1.5.0\""},
        {"downloadUrl", "\"https://updates.glimmora.app/glimmora/GLIMMORA-Setup-1.5.0.exe\""},
        {"sha256", '"' + digest.toLatin1() + '"'},
    };
    for (const auto& [key, value] : overrides) {
        auto it = std::find_if(fields.begin(), fields.end(),
                               [&](const auto& field) { return field.first == key; });
        // A known key is replaced where it stands, so the JSON never holds it twice; an unknown
        // one, such as mandatory, goes to the end.
        if (it != fields.end()) {
            it->second = value;
        } else {
            fields.append({key, value});
        }
    }
    QByteArray json = "{";
    for (const auto& [key, value] : fields) {
        if (value.isEmpty()) {
            continue;
        }
        // Only the opening brace makes the size 1, so the first field written gets no comma, even
        // when the fields before it were left out.
        if (json.size() > 1) {
            json += ',';
        }
        json += '"' + key + "\":" + value;
    }
    return json + '}';
}

// Adds the quotes but escapes nothing: text with a quote, backslash or line break must come
// already escaped, which is why callers write "\\n" for a JSON newline.
QByteArray quoted(const QString& text) {
    return '"' + text.toUtf8() + '"';
}

} // namespace

// The slots share no state: each builds its own input, so they can run alone or in any order.
class UpdateRulesTest : public QObject {
    Q_OBJECT

private slots:
    void versionsParse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("normal");
        QTest::newRow("plain") << "1.4.0" << true << "1.4.0";
        QTest::newRow("blanks around") << "  2.0.10 \n" << true << "2.0.10";
        QTest::newRow("zeros") << "0.0.0" << true << "0.0.0";
        // The highest value of a 32-bit int is still a valid part; the overflow row below is one
        // more, 2147483648, and must be refused rather than wrap to a negative number.
        QTest::newRow("largest int") << "2147483647.0.1" << true << "2147483647.0.1";
        QTest::newRow("leading zero") << "01.2.3" << false << "";
        QTest::newRow("two parts") << "1.2" << false << "";
        QTest::newRow("four parts") << "1.2.3.4" << false << "";
        QTest::newRow("suffix") << "1.2.3-beta" << false << "";
        QTest::newRow("build") << "1.2.3+7" << false << "";
        QTest::newRow("prefix") << "v1.2.3" << false << "";
        QTest::newRow("overflow") << "2147483648.0.0" << false << "";
        // 23 digits do not fit in 64 bits either, so a parser that reads into a wider integer and
        // compares afterwards would still have to notice the failure.
        QTest::newRow("huge") << "1.99999999999999999999999.0" << false << "";
        // U+0661 is a digit to Unicode-aware checks such as QChar::isDigit, yet only 0 to 9 may
        // count here.
        QTest::newRow("arabic digits") << QString::fromUtf8("\u0661.2.3") << false << "";
        // Blanks are dropped around the whole text but not within it, where a number conversion
        // that skips leading blanks would let them through.
        QTest::newRow("blank inside") << "1. 2.3" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }
    void versionsParse() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, normal);
        try {
            const SemanticVersion version = SemanticVersion::parse(text);
            // Reached only when parse returned; for a row meant to fail, the message shows what
            // the text was taken for.
            QVERIFY2(valid, qPrintable(version.text()));
            QCOMPARE(version.text(), normal);
        } catch (const AppError& error) {
            QVERIFY2(!valid, qPrintable(error.text()));
            QCOMPARE(error.text(), QStringLiteral("FormatException: Invalid version"));
        }
    }

    void versionsCompare_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("order");
        QTest::newRow("equal") << "1.4.0"
                               << "1.4.0" << 0;
        QTest::newRow("patch") << "1.4.1"
                               << "1.4.0" << 1;
        QTest::newRow("minor") << "1.5.0"
                               << "1.4.9" << 1;
        QTest::newRow("major") << "2.0.0"
                               << "1.99.99" << 1;
        // Compared as text, "1.10.0" would sort before "1.9.0", because '1' is less than '9'; as
        // numbers 10 is greater than 9.
        QTest::newRow("numeric, not textual") << "1.10.0"
                                              << "1.9.0" << 1;
        QTest::newRow("older") << "1.3.99"
                               << "1.4.0" << -1;
    }
    void versionsCompare() {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, order);
        const SemanticVersion a = SemanticVersion::parse(left);
        const SemanticVersion b = SemanticVersion::parse(right);
        // Reduces the result to its sign, so compareTo may return any positive or negative number:
        // 7 gives 1 - 0 = 1 and -7 gives 0 - 1 = -1.
        QCOMPARE((a.compareTo(b) > 0) - (a.compareTo(b) < 0), order);
        // Swapping the sides must flip the sign, which catches a comparison that is right in one
        // direction only; for equal versions -0 is 0 again.
        QCOMPARE((b.compareTo(a) > 0) - (b.compareTo(a) < 0), -order);
    }

    void manifests_data() {
        QTest::addColumn<QByteArray>("json");
        // The error's text, or empty when the manifest is valid.
        QTest::addColumn<QString>("error");
        const QString invalid = QStringLiteral("FormatException: Invalid update manifest");
        QTest::newRow("valid") << manifestWith({}) << "";
        // Must be accepted and also normalised, since manifests() compares the parsed digest with
        // the lower-case one without blanks.
        QTest::newRow("digest upper case with blanks")
            << manifestWith({{"sha256", quoted(QStringLiteral("  ") + digest.toUpper() + " ")}})
            << "";
        QTest::newRow("digest of 63")
            << manifestWith({{"sha256", quoted(digest.left(63))}}) << invalid;
        QTest::newRow("digest of 65")
            << manifestWith({{"sha256", quoted(digest + "0")}}) << invalid;
        // Keeps the length at 64 and spoils only the last digit, so a check of the length alone
        // would not refuse it.
        QTest::newRow("digest not hex")
            << manifestWith({{"sha256", quoted(digest.left(63) + "g")}}) << invalid;
        // The empty value makes manifestWith leave the key out; an empty JSON string would be
        // written as two quotes instead.
        QTest::newRow("digest missing") << manifestWith({{"sha256", ""}}) << invalid;
        QTest::newRow("digest a number") << manifestWith({{"sha256", "12"}}) << invalid;
        QTest::newRow("mandatory true") << manifestWith({{"mandatory", "true"}}) << "";
        QTest::newRow("mandatory false") << manifestWith({{"mandatory", "false"}}) << "";
        // An explicit null is accepted just as a manifest without the key is, while text and
        // numbers are refused and not converted.
        QTest::newRow("mandatory null") << manifestWith({{"mandatory", "null"}}) << "";
        QTest::newRow("mandatory as text") << manifestWith({{"mandatory", "\"true\""}}) << invalid;
        QTest::newRow("mandatory as number") << manifestWith({{"mandatory", "1"}}) << invalid;
        QTest::newRow("notes of 2000")
            << manifestWith({{"releaseNotes", quoted(QString(2000, u'n'))}}) << "";
        // 2002 characters once the JSON escape is read, but 2000 after trimming: the limit applies
        // to the trimmed notes.
        QTest::newRow("notes of 2000 within blanks")
            << manifestWith({{"releaseNotes", quoted(" " + QString(2000, u'n') + "\\n")}}) << "";
        QTest::newRow("notes of 2001")
            << manifestWith({{"releaseNotes", quoted(QString(2001, u'n'))}}) << invalid;
        QTest::newRow("notes not text") << manifestWith({{"releaseNotes", "[]"}}) << invalid;
        // The version's own error comes through unchanged instead of being replaced by the
        // manifest's general one.
        QTest::newRow("version with suffix")
            << manifestWith({{"version", "\"1.5.0-rc1\""}}) << "FormatException: Invalid version";
        QTest::newRow("version with blanks") << manifestWith({{"version", "\" 1.5.0 \""}}) << "";
        QTest::newRow("version a number") << manifestWith({{"version", "1.5"}}) << invalid;
        QTest::newRow("no url") << manifestWith({{"downloadUrl", ""}}) << invalid;
        // Well-formed JSON of the wrong shape gives the manifest's error; text that is no JSON at
        // all is covered by malformedJsonGivesTheReadersError.
        QTest::newRow("not an object") << QByteArray("[1,2]") << invalid;
        QTest::newRow("extra keys ignored") << manifestWith({{"channel", "\"beta\""}}) << "";
    }
    void manifests() {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        try {
            const AppUpdateManifest manifest = AppUpdateManifest::parse(json);
            QVERIFY2(error.isEmpty(), json.constData());
            QCOMPARE(manifest.version.text(), QStringLiteral("1.5.0"));
            QCOMPARE(manifest.sha256, digest);
        } catch (const AppError& failure) {
            // Covers both kinds of row: for a valid one the expected text is empty, so an
            // unexpected error fails here and its text is shown.
            QCOMPARE(failure.text(), error);
        }
    }

    void releaseNotesAreTrimmedAndBlankOnesAbsent() {
        QCOMPARE(AppUpdateManifest::parse(manifestWith({{"releaseNotes", "\"  Faster wall\\n\""}}))
                     .releaseNotes,
                 std::optional<QString>(QStringLiteral("Faster wall")));
        // Notes that are blank after trimming become nullopt, not an empty string, so they compare
        // equal to notes that were never given.
        QCOMPARE(
            AppUpdateManifest::parse(manifestWith({{"releaseNotes", "\" \\t\\n \""}})).releaseNotes,
            std::nullopt);
        QCOMPARE(AppUpdateManifest::parse(manifestWith({})).releaseNotes, std::nullopt);
    }

    void malformedJsonGivesTheReadersError() {
        try {
            AppUpdateManifest::parse(QByteArray("{\"version\":"));
            QFAIL("no error");
        } catch (const AppError& error) {
            // Compares the kind only, because the wording belongs to the JSON reader and not to
            // the manifest's rules.
            QCOMPARE(error.kind(), ErrorKind::Format);
        }
    }

    void trust_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("trusted") << "https://updates.glimmora.app/glimmora/a.exe" << true;
        // 443 is the default port of https, so writing it out names the same place; 8443 below
        // does not.
        QTest::newRow("explicit 443") << "https://updates.glimmora.app:443/a.exe" << true;
        QTest::newRow("upper-case host") << "https://UPDATES.Glimmora.APP/a.exe" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://updates.glimmora.app/a.exe" << true;
        QTest::newRow("other host") << "https://mirror.example.com/a.exe" << false;
        // This row and the next rule out loose host comparisons: a test for the ending would
        // accept the sub-domain, a test for the beginning the longer host.
        QTest::newRow("sub-domain") << "https://evil.updates.glimmora.app/a.exe" << false;
        QTest::newRow("suffix host") << "https://updates.glimmora.app.evil.com/a.exe" << false;
        QTest::newRow("http") << "http://updates.glimmora.app/a.exe" << false;
        QTest::newRow("another port") << "https://updates.glimmora.app:8443/a.exe" << false;
        // User information is refused even though the host after the @ is the right one.
        QTest::newRow("user information") << "https://user:pw@updates.glimmora.app/a.exe" << false;
        QTest::newRow("user name only") << "https://user@updates.glimmora.app/a.exe" << false;
        QTest::newRow("relative") << "/glimmora/a.exe" << false;
        QTest::newRow("file") << "file:///C:/a.exe" << false;
    }
    void trust() {
        QFETCH(QString, url);
        QFETCH(bool, trusted);
        try {
            requireTrustedUri(QUrl(url), trustedHost);
            // requireTrustedUri has no result to compare: returning at all means it accepted the
            // address.
            QVERIFY2(trusted, qPrintable(url));
        } catch (const AppError& error) {
            QVERIFY2(!trusted, qPrintable(url));
            QCOMPARE(error.text(), QStringLiteral("Exception: Untrusted update location"));
        }
    }

    void theManifestUrlIsTrusted() {
        const QUrl url = updateManifestUrl(trustedHost);
        // Nothing catches an AppError here, so a manifest address that breaks the rule for
        // downloads cannot pass unnoticed.
        requireTrustedUri(url, trustedHost);
        QVERIFY(url.path().startsWith(QLatin1String("/glimmora/")));
        QVERIFY(url.path().endsWith(QLatin1String("latest.json")));
    }
};

// Starts a QCoreApplication without a GUI, so the tests need no display. The .moc include after it
// is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(UpdateRulesTest)
#include "test_update_rules.moc"
