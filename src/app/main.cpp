#include "event_files.h"
#include "placeholder_page.h"
#include "quorvel_event_app.h"
#include "theme.h"
#include "window_argument.h"

#include <QApplication>
#include <QCommandLineParser>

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

    if (isLiveWallWindowArgument(windowArgumentText(app))) {
        // The live wall window: nothing of the operator application runs here.
        PlaceholderPage liveWall(QStringLiteral("Live Wall"),
                                 QStringLiteral("The live wall arrives in a coming update."), false);
        liveWall.resize(1280, 720);
        liveWall.show();
        return QApplication::exec();
    }

    Theme::apply(app);
    // Before the first screen: the event that was running when the application last stopped.
    const std::optional<EventModel> initialEvent = EventFiles::loadCurrentEvent();
    // The local event server joins in a later step; until then there is nothing to stop.
    QuorvelEventApp window(initialEvent, []() -> QCoro::Task<> { co_return; });
    window.show();
    return QApplication::exec();
}
