#include "event_server.h"

#include <QCoreApplication>

namespace glimmora {

LocalEventServer& eventServer() {
    static LocalEventServer* server = new LocalEventServer(
        LocalEventServer::defaultPort, HttpLimits(), QCoreApplication::instance());
    return *server;
}

} // namespace glimmora
