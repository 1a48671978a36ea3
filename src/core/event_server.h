#pragma once

#include "local_event_server.h"

namespace glimmora {

// The one local event server of the operator application, made on first use and owned by the
// application object. The live wall window never asks for it.
LocalEventServer& eventServer();

} // namespace glimmora
