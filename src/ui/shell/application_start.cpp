#include "ui/shell/application_start.h"

#include "event/event_files.h"
#include "livewall/live_wall_window_argument.h"
#include "ui/livewall/open_live_wall.h"
#include "ui/shell/quorvel_event_app.h"

#include <QLocale>

namespace glimmora {

std::unique_ptr<QWidget> ApplicationStart::createWindow(const QString& argumentText,
                                                        ShellServices services) {
    // Every text of the application is English: the toolkit's own words (the date picker's
    // months and days) follow suit on any system language. Set before the first widget, which
    // takes the default locale when it is made.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (const std::optional<LiveWallWindowArgument> argument =
            LiveWallWindowArgument::read(argumentText)) {
        // Nothing of the operator application runs in the live wall window.
        return OpenLiveWall::withLiveWall(*argument);
    }
    // Never fails: a pointer that leads to no running event is forgotten.
    std::optional<EventModel> initialEvent = EventFiles::loadCurrentEvent();
    return std::make_unique<QuorvelEventApp>(std::move(initialEvent), std::move(services));
}

} // namespace glimmora
