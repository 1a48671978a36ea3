// Plays a live wall window for the window tests: takes the wall's message endpoint, notes each
// message it takes (the join code's too) in the file named by GLIMMORA_STAND_IN_LOG, and ends when
// the host is asked to close its window. With "--silent" it takes its endpoint and registration but
// never answers, like a wall that hangs.
#include "livewall/live_wall_window_argument.h"
#include "livewall/live_wall_window_messages.h"
#include "platform/native_method_channel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QThread>

using namespace glimmora;

namespace {

void note(const QString& line) {
    QFile log(qEnvironmentVariable("GLIMMORA_STAND_IN_LOG"));
    if (log.open(QIODevice::Append)) {
        log.write(line.toUtf8() + '\n');
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption argumentOption(QStringLiteral("window-argument"), {},
                                            QStringLiteral("text"));
    const QCommandLineOption silentOption(QStringLiteral("silent"));
    parser.addOptions({argumentOption, silentOption});
    parser.process(app);
    const std::optional<LiveWallWindowArgument> argument =
        LiveWallWindowArgument::read(parser.value(argumentOption));
    if (!argument) {
        return 2;
    }
    NativeMethodChannel::named(LiveWallWindowMessages::channelName)
        .setMethodCallHandler([](MethodCall call) -> QCoro::Task<QVariant> {
            note(call.method);
            QCoreApplication::quit();
            co_return QVariant(true);
        });
    LiveWallWindowMessages messages(
        argument->eventId, [] { note(QStringLiteral("focus")); },
        [] { note(QStringLiteral("stop refreshing")); });
    messages.setDesignChangedHandler([] { note(QStringLiteral("design changed")); });
    messages.setJoinCodeHandler([](const std::optional<QString>& link) {
        note(QStringLiteral("join code ") + link.value_or(QStringLiteral("none")));
    });
    if (!messages.listen()) {
        return 3;
    }
    note(QStringLiteral("started ") + argument->eventId);
    if (parser.isSet(silentOption)) {
        // Its event loop never runs: connections wait unanswered. It ends by itself after a
        // while, so that it never outlives a test that failed for long.
        QThread::sleep(120);
        return 0;
    }
    return QCoreApplication::exec();
}
