#include "ui/kit/ui_resources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE declares a global function, so it cannot sit in a namespace.
static void initGlimmoraUiResources() {
    Q_INIT_RESOURCE(glimmora_ui);
}

namespace glimmora {

void initUiResources() {
    static std::once_flag once;
    std::call_once(once, initGlimmoraUiResources);
}

} // namespace glimmora
