#include "app/operator_services.h"
#include "base/build_info.h"
#include "design/design_fonts.h"
#include "livewall/live_wall_window_argument.h"
#include "ui/kit/theme.h"
#include "ui/shell/application_start.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>

#include <cstdio>
#include <cstring>
#include <memory>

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
    // Answered before the window system is reached, so that it works without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("GLIMMORA %s\n", BuildInfo::version);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("GLIMMORA"));
    QApplication::setApplicationVersion(QString::fromLatin1(BuildInfo::version));
    QApplication::setOrganizationName(QStringLiteral("ORVANTA"));
    // Design texts ask for these families by name, on every screen and in exports.
    DesignFonts::registerBundled();

    const QString argumentText = windowArgumentText(app);
    // The services are made only for the operator application; its server is started by the
    // dashboard, and closing or quitting stops it first so devices are told.
    std::unique_ptr<OperatorServices> services;
    if (!LiveWallWindowArgument::read(argumentText)) {
        Theme::apply(app);
        services = std::make_unique<OperatorServices>();
        // Without a base URL no gateway client is attached and AI uploads are refused.
        QSettings settings;
        services->attachAiGateway(AiGatewaySettings::load(settings));
    }
    const auto window = ApplicationStart::createWindow(
        argumentText, services ? services->shellServices() : ShellServices());
    window->show();
    return QApplication::exec();
}
