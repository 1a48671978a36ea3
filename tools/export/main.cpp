#include "base/app_error.h"
#include "base/console_log.h"
#include "design/design_fonts.h"
#include "event/event_storage.h"
#include "export/event_export_service.h"
#include "terminal_progress_bar.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <utility>

#ifdef Q_OS_WIN
#include <io.h>
#define glimmoraIsTerminal _isatty
#define glimmoraFileNo _fileno
#else
#include <unistd.h>
#define glimmoraIsTerminal isatty
#define glimmoraFileNo fileno
#endif

using namespace glimmora;

namespace {

QCoro::Task<int> exportEvent(QString eventFolder, QString destination) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        // event.json keeps the folder the event was created in; a moved or copied event
        // exports from where it is now.
        EventModel::Fields fields = (co_await EventStorage::loadEvent(eventFolder)).fields();
        fields.eventFolderPath = QDir::toNativeSeparators(QDir(eventFolder).absolutePath());
        const EventModel event(std::move(fields));
        EventExportService service;
        TerminalProgressBar bar(err, glimmoraIsTerminal(glimmoraFileNo(stderr)) != 0);
        QElapsedTimer clock;
        clock.start();
        int photos = 0;
        // Named before it is awaited (README, Conventions).
        const auto progress = [&](int done, int total) {
            photos = total;
            bar.update(done, total);
        };
        const EventExportResult result = co_await service.exportEvent(destination, event, progress);
        bar.finish();
        if (!result.complete()) {
            // Everything else is exported, but it is not the whole export: each photo is named.
            err << "\n" << result.undrawnNotice(int(result.undrawn.size())) << "\n";
            for (const EventExportResult::Undrawn& photo : result.undrawn) {
                err << photo.photoFileName << ": " << photo.error << "\n";
            }
            co_return 1;
        }
        const double seconds = clock.elapsed() / 1000.0;
        out << "Exported " << photos << " photos to "
            << QDir::toNativeSeparators(
                   EventExportService::exportFolderPath(destination, event.eventName()))
            << QStringLiteral(" in %1 s\n").arg(seconds, 0, 'f', 1);
        co_return 0;
    } catch (const std::exception& error) {
        err << "\nExport failed: " << errorText(error) << "\n";
        co_return 1;
    }
}

// Runs the export, then ends the event loop with its exit status.
QCoro::Task<> run(QString eventFolder, QString destination, int& status) {
    status = co_await exportEvent(eventFolder, destination);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char* argv[]) {
    ConsoleLog::install();
    const char* usage =
        "usage: glimmora-export EVENT_FOLDER DESTINATION\n"
        "Writes \"{event name} - Export\" into DESTINATION: guest_data.csv, the original\n"
        "photos and every photo rendered into the event's design.\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        // The program's folder, and so its fonts, is known only once an application exists.
        const QCoreApplication app(argc, argv);
        QTextStream(stdout) << usage << "Design fonts: "
                            << QDir::toNativeSeparators(DesignFonts::bundleFolder()) << "\n";
        return 0;
    }
    QTextStream err(stderr);
    if (argc != 3) {
        err << usage;
        return 2;
    }
#ifndef Q_OS_WIN
    // Rendering needs no screen; a script or a server may have none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    QGuiApplication app(argc, argv);
    DesignFonts::registerBundled();
    const QStringList arguments = app.arguments();
    int status = 1;
    QTimer::singleShot(0, &app, [&] { run(arguments.at(1), arguments.at(2), status); });
    QGuiApplication::exec();
    return status;
}
