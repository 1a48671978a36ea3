#pragma once

#include "event/event_model.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace glimmora {

class EventExportService;
class LiveWallWindows;
class ServerThread;

// What the dashboard works with, made by the application (or a test) and outliving the screen.
struct DashboardServices {
    // The one local event server, on its own thread.
    ServerThread* server = nullptr;
    // Outlives the screen: holding or closing the event never frees an export under its feet.
    std::shared_ptr<EventExportService> exports;
    LiveWallWindows* liveWalls = nullptr;
    // Asks the operator for the export's destination; nothing when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> chooseExportFolder;
    // The address the join link names this PC by; raises when there is none. Without one, the
    // system's interfaces are read off the UI thread.
    std::function<QCoro::Task<QString>()> localAddress;
    // The setup screens over the dashboard; nothing when the operator backed out.
    std::function<QCoro::Task<std::optional<EventModel>>(EventModel)> editDesign;
    std::function<QCoro::Task<std::optional<EventModel>>(EventModel)> editAi;
    // Replaces every screen with the home screen.
    std::function<void()> showHome;
    // Shows the AI Gateway settings; done when they are closed (and a saved gateway attached).
    std::function<QCoro::Task<>()> openAiGatewaySettings;
    // Opens the event's photos over the dashboard.
    std::function<void(const EventModel&)> openPhotos;
};

} // namespace glimmora
