#pragma once

#include <QByteArray>

namespace glimmora {

// One HTTP answer as the simulator received it: the parts the device protocol fixes.
struct HttpAnswer {
    int status = 0;
    QByteArray contentType;
    QByteArray cacheControl;
    QByteArray body;
};

} // namespace glimmora
