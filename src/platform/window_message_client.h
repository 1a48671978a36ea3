#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

namespace glimmora {

// The sending end of a window's messages (see WindowMessageServer).
class WindowMessageClient {
public:
    // Sends one method and waits for its "true"; raises an AppError when the window cannot be
    // reached, does not answer within the time-out, or answers anything else.
    static QCoro::Task<> send(QString endpointName, QString method,
                              std::chrono::milliseconds timeout);
};

} // namespace glimmora
