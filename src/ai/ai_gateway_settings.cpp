/*
 * Reads the gateway's address and CA file from the stored settings, lets environment variables
 * override them, and turns them into a client. `makeClient` runs the same two checks that are open
 * to other callers and builds a client only when neither finds a problem. Values are trimmed
 * wherever they are read, saved or checked.
 */
#include "ai/ai_gateway_settings.h"

#include "ai/ai_gateway_client.h"

#include <QSettings>
#include <QSslCertificate>
#include <QUrl>

namespace glimmora {

namespace {

const QString baseUrlKey = QStringLiteral("AiGateway/baseUrl");
const QString caFileKey = QStringLiteral("AiGateway/extraCaCertificateFile");

} // namespace

AiGatewaySettings AiGatewaySettings::load(QSettings& settings) {
    AiGatewaySettings loaded{settings.value(baseUrlKey).toString().trimmed(),
                             settings.value(caFileKey).toString().trimmed()};
    // Being set is what counts: a variable set to an empty value still replaces the stored URL,
    // and `makeClient` then gives no client.
    if (qEnvironmentVariableIsSet(baseUrlVariable)) {
        loaded.baseUrl = qEnvironmentVariable(baseUrlVariable).trimmed();
    }
    if (qEnvironmentVariableIsSet(caFileVariable)) {
        loaded.extraCaCertificateFile = qEnvironmentVariable(caFileVariable).trimmed();
    }
    return loaded;
}

void AiGatewaySettings::save(QSettings& settings) const {
    settings.setValue(baseUrlKey, baseUrl.trimmed());
    settings.setValue(caFileKey, extraCaCertificateFile.trimmed());
    settings.sync();
}

std::optional<QString> AiGatewaySettings::baseUrlProblem(const QString& baseUrl) {
    const QString text = baseUrl.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (url.scheme().compare(u"http", Qt::CaseInsensitive) == 0) {
        return QStringLiteral("The AI Gateway address must use https://; an http:// address "
                              "would send the account key and the guests' photos unencrypted.");
    }
    // An address without a scheme, such as `gateway.example.com`, is refused here because its
    // scheme is empty.
    if (!url.isValid() || url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty()) {
        return QStringLiteral("The AI Gateway address must be a full https:// address, for "
                              "example https://gateway.example.com.");
    }
    if (!url.userInfo().isEmpty()) {
        return QStringLiteral("The AI Gateway address must not contain a user name or password.");
    }
    return std::nullopt;
}

std::optional<QString> AiGatewaySettings::certificateProblem(const QString& path) {
    if (path.trimmed().isEmpty()) {
        return std::nullopt;
    }
    // `fromPath` gives an empty list both for a missing file and for one without a PEM
    // certificate, so one message covers both.
    if (QSslCertificate::fromPath(path.trimmed()).isEmpty()) {
        return QStringLiteral("The CA certificate file %1 cannot be read as a PEM certificate.")
            .arg(path.trimmed());
    }
    return std::nullopt;
}

std::shared_ptr<AiGatewayClient> AiGatewaySettings::makeClient(QString* problem) const {
    const auto refuse = [problem](const QString& why) {
        if (problem) {
            *problem = why;
        }
        return std::shared_ptr<AiGatewayClient>();
    };
    // An empty reason with a null client tells "no gateway configured" apart from "settings
    // unusable".
    if (baseUrl.trimmed().isEmpty()) {
        return refuse({});
    }
    if (const auto why = baseUrlProblem(baseUrl)) {
        return refuse(*why);
    }
    if (const auto why = certificateProblem(extraCaCertificateFile)) {
        return refuse(*why);
    }
    QList<QSslCertificate> extra;
    if (!extraCaCertificateFile.trimmed().isEmpty()) {
        extra = QSslCertificate::fromPath(extraCaCertificateFile.trimmed());
    }
    return std::make_shared<AiGatewayClient>(QUrl(baseUrl.trimmed()), AiGatewayTimeouts{},
                                             std::move(extra));
}

} // namespace glimmora
