#pragma once

#include "event/event_design.h"
#include "event/event_model.h"

#include <QString>

#include <optional>

namespace glimmora {

// The argument text of a live wall window: a JSON object whose "type" is "live_wall", written by
// the operator application from an event and read once when the window starts. A text that does
// not read makes the process the operator application instead.
struct LiveWallWindowArgument {
    QString eventId;
    QString eventName;
    QString eventFolderPath;
    // The event's design. Its keys are read and written at the argument's top level; an
    // argument without a shape gives the wall's plain square.
    EventDesign::Fields design{.selectedShape = QStringLiteral("square")};

    static LiveWallWindowArgument forEvent(const EventModel& event);
    // Nothing when the text is not a live wall argument or a Y adjustment is present but not a
    // number. The event's name is written for people reading the text, never read back.
    static std::optional<LiveWallWindowArgument> read(const QString& argumentText);
    // Whether the text is a live wall argument for the event; any failure to read counts as no.
    static bool isForEvent(const QString& argumentText, const QString& eventId);

    // Compact JSON with its seventeen keys in their fixed order.
    QString toText() const;

    bool operator==(const LiveWallWindowArgument&) const = default;
};

} // namespace glimmora
