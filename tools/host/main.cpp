// A headless host of the local event server for one event folder: prints the join link as the
// first line of its output, logs requests to standard error, and stops the server as the
// application does on exit when it receives SIGINT or SIGTERM.

#include "ai/keychain_credential_provider.h"
#include "base/app_error.h"
#include "base/console_log.h"
#include "design/design_fonts.h"
#include "event/event_files.h"
#include "event/event_storage.h"
#include "export/display_photo_renderer.h"
#include "net/lan_address.h"
#include "server/ai_gateway_attachment.h"
#include "server/local_event_server.h"
#include "shutdown_signal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

using namespace glimmora;

namespace {

QCoro::Task<> run(LocalEventServer& server, const QString& folder) {
    bool collectPhoneNumber = false;
    try {
        const EventModel event = EventFiles::loadEvent(folder);
        collectPhoneNumber = event.collectPhoneNumber();
        EventConfiguration configuration = EventConfiguration::of(event);
        // The folder as given: a moved or copied event is served from where it now is.
        configuration.eventFolderPath = folder;
        server.configureEvent(configuration);
        co_await server.start();
        QString host;
        try {
            host = LanAddress::getLocalIpv4Address();
        } catch (const AppError&) {
            host = QStringLiteral("127.0.0.1");
        }
        std::printf("%s\n", qPrintable(server.joinUrlFor(host)));
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glimmora-host: %s\n", qPrintable(errorText(e)));
        QCoreApplication::exit(1);
        co_return;
    }
    // As the dashboard does on start: rows a crash left out of the guest CSV come back now,
    // not at the next upload.
    try {
        co_await EventStorage::syncGuestDataFromMetadata(folder, collectPhoneNumber);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Guest CSV synchronization deferred:" << errorText(e);
    }
}

QCoro::Task<> shutdown(LocalEventServer& server) {
    co_await server.stop();
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char* argv[]) {
    ConsoleLog::install();
#ifndef Q_OS_WIN
    // Keepsakes are drawn without a screen; a venue's server may have none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("glimmora-host"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves one event folder to guest devices."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("event-folder"),
                                 QStringLiteral("The event folder."));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (default 8080)."),
                                        QStringLiteral("port"), QStringLiteral("8080"));
    parser.addOption(portOption);
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        parser.showHelp(2);
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "glimmora-host: invalid port\n");
        return 2;
    }

    DesignFonts::registerBundled();
    LocalEventServer server(static_cast<quint16>(port));
    // The guests' keepsakes, drawn as the application draws them.
    server.setKeepsakeRenderer(
        [](const EventModel& event, const QString& photoFile, const GuestExportRecord& record) {
            return DisplayPhotoRenderer::render(event, photoFile, record);
        });
    // AI uploads go to the gateway that GLIMMORA_AI_GATEWAY_URL (and GLIMMORA_AI_GATEWAY_CA_FILE)
    // name, with the account key of GLIMMORA_AI_ACCOUNT_KEY; without them they are refused.
    const QString gatewayProblem =
        attachAiGateway(server,
                        {qEnvironmentVariable(AiGatewaySettings::baseUrlVariable),
                         qEnvironmentVariable(AiGatewaySettings::caFileVariable)},
                        std::make_shared<KeychainCredentialProvider>(false));
    if (!gatewayProblem.isEmpty()) {
        std::fprintf(stderr, "glimmora-host: %s\n", qPrintable(gatewayProblem));
        return 2;
    }
    ShutdownSignal shutdownSignal;
    bool stopping = false;
    QObject::connect(&shutdownSignal, &ShutdownSignal::requested, &app, [&] {
        if (!stopping) {
            stopping = true;
            shutdown(server);
        }
    });
    QTimer::singleShot(0, &app, [&] { run(server, parser.positionalArguments().first()); });
    return QCoreApplication::exec();
}
