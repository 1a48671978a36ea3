/*
 * Creates the event server's thread on the first call and returns the same one afterwards, held by
 * a child of the application object.
 */
#include "event_server.h"

#include <QCoreApplication>

namespace glimmora {

namespace {

// Ends the server's thread when the application object goes.
class ServerThreadOwner : public QObject {
public:
    explicit ServerThreadOwner(QObject* parent)
        : QObject(parent), m_thread(std::make_unique<LocalEventServer>(
                               LocalEventServer::defaultPort, HttpLimits())) {}
    ServerThread& thread() { return m_thread; }

private:
    ServerThread m_thread;
};

} // namespace

ServerThread& eventServerThread() {
    // The application object must exist by the first call, since an owner without a parent would
    // not be deleted by anything.
    static ServerThreadOwner* owner = new ServerThreadOwner(QCoreApplication::instance());
    return owner->thread();
}

} // namespace glimmora
