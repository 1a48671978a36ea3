// Plays many guest devices against a join link to rehearse a venue network: each device joins,
// holds its device socket and uploads photos, and every answer is checked against the device
// protocol. Prints throughput, latency, answers by status and protocol violations.

#include "base/console_log.h"
#include "device_simulation.h"
#include "photo_source.h"
#include "sim_options.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace glimmora;

namespace {

// Distinct generated photos; more would only cost start-up time.
constexpr int generatedPhotoCount = 4;

// Every device holds two connections; hundreds of them pass some default limits.
void raiseOpenFileLimit() {
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    ConsoleLog::install();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("glimmora-device-sim"));

    QString error;
    const std::optional<SimOptions> options = SimOptions::parse(app.arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "glimmora-device-sim: %s\n\n%s", qPrintable(error),
                     qPrintable(SimOptions::usage()));
        return 2;
    }
    if (options->helpRequested) {
        std::printf("%s", qPrintable(SimOptions::usage()));
        return 0;
    }
    raiseOpenFileLimit();

    PhotoSource photos;
    if (!options->photoFolder.isEmpty()) {
        auto folder = PhotoSource::fromFolder(options->photoFolder, &error);
        if (!folder) {
            std::fprintf(stderr, "glimmora-device-sim: %s\n", qPrintable(error));
            return 2;
        }
        photos = *folder;
    } else if (options->uploads > 0) {
        const int count =
            int(std::min<qint64>(generatedPhotoCount, qint64(options->devices) * options->uploads));
        std::fprintf(stderr, "glimmora-device-sim: generating %d photos of %lld bytes\n", count,
                     static_cast<long long>(options->photoBytes));
        photos = PhotoSource::generated(options->photoBytes, count);
    }

    DeviceSimulation simulation(*options, photos);
    QObject::connect(&simulation, &DeviceSimulation::finished, &app, [&] {
        const RunReport& report = simulation.report();
        std::printf("%s\n", qPrintable(report.text()));
        if (options->json) {
            std::printf("%s\n", report.json().constData());
        }
        std::fflush(stdout);
        QCoreApplication::exit(report.passed() ? 0 : 1);
    });
    QTimer::singleShot(0, &simulation, &DeviceSimulation::start);
    return QCoreApplication::exec();
}
