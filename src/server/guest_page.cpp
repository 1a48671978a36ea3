#include "server/guest_page.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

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

struct BuiltPage {
    QByteArray html;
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

HttpResponse GuestPage::response(const QByteArray& host) {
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
    return {200,
            {{"Content-Type", "text/html; charset=utf-8"},
             {"Content-Security-Policy", policy},
             {"X-Content-Type-Options", "nosniff"},
             {"Referrer-Policy", "no-referrer"},
             {"Cache-Control", "no-store"}},
            page.html};
}

} // namespace glimmora
