#pragma once

#include "local_event_server.h"
#include "server_thread.h"

namespace glimmora {

// The one local event server of the operator application, on its own thread, made on first
// use and ended with the application object. The live wall window never asks for it.
ServerThread& eventServerThread();

} // namespace glimmora
