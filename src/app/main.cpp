#include "ai_gateway_attachment.h"
#include "application_start.h"
#include "event_server.h"
#include "keychain_credential_provider.h"
#include "theme.h"
#include "window_argument.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>

using namespace glimmora;

namespace {

// The window argument text: given by whoever opens a window of this program (the dashboard opens
// the live wall window this way); empty for the operator's own start.
QString windowArgumentText(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("GLIMMORA event photo experience"));
    parser.addHelpOption();
    const QCommandLineOption argumentOption(QStringLiteral("window-argument"),
                                            QStringLiteral("Argument text of this window."),
                                            QStringLiteral("text"));
    parser.addOption(argumentOption);
    parser.process(app);
    return parser.value(argumentOption);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("GLIMMORA"));
    QApplication::setOrganizationName(QStringLiteral("ORVANTA"));

    const QString argumentText = windowArgumentText(app);
    if (!isLiveWallWindowArgument(argumentText)) {
        Theme::apply(app);
        // The one gateway client and the credential provider go with the one server; without a
        // base URL no client is attached and AI uploads are refused.
        QSettings settings;
        attachAiGateway(eventServer(), AiGatewaySettings::load(settings),
                        std::make_shared<KeychainCredentialProvider>());
    }
    // The server is made only for the operator application, and started by the dashboard; closing
    // or quitting stops it first so devices are told.
    const auto window =
        ApplicationStart::createWindow(argumentText, [] { return eventServer().stop(); });
    window->show();
    return QApplication::exec();
}
