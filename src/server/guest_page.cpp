#include "server/guest_page.h"

#include "base/json_values.h"
#include "server/upload_pipeline.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <libdeflate.h>
#include <memory>

namespace glimmora {

namespace {

// "'sha256-…'" for the contents of every <tag>…</tag> in the page, as browsers hash them.
QByteArray hashesOf(const QByteArray& html, const char* tag) {
    QByteArray sources;
    const QRegularExpression element(QStringLiteral("<%1>(.*?)</%1>").arg(QLatin1String(tag)),
                                     QRegularExpression::DotMatchesEverythingOption);
    const QString text = QString::fromUtf8(html);
    auto matches = element.globalMatch(text);
    while (matches.hasNext()) {
        const QByteArray content = matches.next().captured(1).toUtf8();
        sources += " 'sha256-" +
                   QCryptographicHash::hash(content, QCryptographicHash::Sha256).toBase64() + '\'';
    }
    return sources.isEmpty() ? QByteArrayLiteral(" 'none'") : sources;
}

// The page alone is packed once, as tightly as libdeflate can; a page that carries a join answer
// is packed for its request, at a level that takes a fraction of a millisecond.
QByteArray gzipped(const QByteArray& bytes, int level) {
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
    if (!compressor) {
        return {};
    }
    QByteArray out(
        qsizetype(libdeflate_gzip_compress_bound(compressor.get(), size_t(bytes.size()))),
        Qt::Uninitialized);
    const size_t written = libdeflate_gzip_compress(
        compressor.get(), bytes.constData(), size_t(bytes.size()), out.data(), size_t(out.size()));
    out.truncate(qsizetype(written));
    return out;
}

// Text for a double-quoted HTML attribute.
QByteArray attributeText(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

constexpr QByteArrayView joinSlot = R"(<meta name="glimmora-join" content="">)";

struct BuiltPage {
    QByteArray html;
    QByteArray gzipped;
    QByteArray scriptSources;
    QByteArray styleSources;
};

// Read and hashed once: the bytes are fixed at build time.
const BuiltPage& builtPage() {
    static const BuiltPage page = [] {
        QFile file(QStringLiteral(":/glimmora/server/guest_page.html"));
        BuiltPage built;
        if (file.open(QIODevice::ReadOnly)) {
            // Browsers hash the script as parsed, with line ends made "\n"; a checkout with
            // CRLF line ends must not break the policy.
            built.html = file.readAll().replace("\r\n", "\n");
        }
        // The page refuses a photo before sending it by the server's own limit.
        built.html.replace(R"(<meta name="glimmora-limit" content="">)",
                           R"(<meta name="glimmora-limit" content=")" +
                               QByteArray::number(UploadPipeline::maxPhotoBytes) + "\">");
        built.gzipped = gzipped(built.html, 12);
        built.scriptSources = hashesOf(built.html, "script");
        built.styleSources = hashesOf(built.html, "style");
        return built;
    }();
    return page;
}

} // namespace

bool GuestPage::wanted(const QByteArray& accept) {
    for (const QByteArray& range : accept.split(',')) {
        const QList<QByteArray> parameters = range.split(';');
        if (parameters.first().trimmed().toLower() != "text/html") {
            continue;
        }
        bool refused = false;
        for (qsizetype i = 1; i < parameters.size(); ++i) {
            const QByteArray parameter = parameters[i].trimmed().toLower();
            if (parameter.startsWith("q=")) {
                refused = parameter.mid(2).toDouble() <= 0.0;
            }
        }
        if (!refused) {
            return true;
        }
    }
    return false;
}

bool GuestPage::takesGzip(const QByteArray& acceptEncoding) {
    for (const QByteArray& coding : acceptEncoding.split(',')) {
        const QList<QByteArray> parameters = coding.split(';');
        const QByteArray name = parameters.first().trimmed().toLower();
        if (name != "gzip" && name != "x-gzip") {
            continue;
        }
        for (qsizetype i = 1; i < parameters.size(); ++i) {
            const QByteArray parameter = parameters[i].trimmed().toLower();
            if (parameter.startsWith("q=") && parameter.mid(2).toDouble() <= 0.0) {
                return false;
            }
        }
        return true;
    }
    return false;
}

HttpResponse GuestPage::response(const QByteArray& host, const std::optional<Join>& join,
                                 bool gzip) {
    const BuiltPage& page = builtPage();
    // Chromium counts ws: to the page's own host as 'self'; older Safari needs it named.
    static const QRegularExpression hostForm(
        QStringLiteral(R"(^([A-Za-z0-9.-]+|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?$)"));
    QByteArray connect = "'self'";
    if (hostForm.match(QString::fromLatin1(host)).hasMatch()) {
        connect += " ws://" + host;
    }
    const QByteArray policy = "default-src 'none'; script-src" + page.scriptSources +
                              "; style-src" + page.styleSources +
                              "; img-src data: blob:; connect-src " + connect +
                              "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
    HttpResponse answer{200,
                        {{"Content-Type", "text/html; charset=utf-8"},
                         {"Content-Security-Policy", policy},
                         {"X-Content-Type-Options", "nosniff"},
                         {"Referrer-Policy", "no-referrer"},
                         {"Cache-Control", "no-store"},
                         {"Vary", "Accept-Encoding"}},
                        page.html};
    if (join) {
        // Outside the script and the style, so their hashes hold.
        Json embedded = Json::object();
        embedded["status"] = join->answer.status;
        embedded["clientId"] = jsonString(join->clientId);
        embedded["body"] = Json::parse(join->answer.body.toStdString(), nullptr, false);
        const QByteArray answerText = dumpJson(embedded);
        answer.body.replace(joinSlot.toByteArray(), R"(<meta name="glimmora-join" content=")" +
                                                        attributeText(answerText) + "\">");
    }
    if (gzip) {
        const QByteArray packed = join ? gzipped(answer.body, 6) : page.gzipped;
        if (!packed.isEmpty()) {
            answer.body = packed;
            answer.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
        }
    }
    return answer;
}

} // namespace glimmora
