#pragma once

#include "net/http_response.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace glimmora {

class EventSession;

// The answer to an upload that names an AI style: the photo goes to the AI gateway and the
// generated picture back to the device. Nothing is written to the event folder. The session is
// read only before the gateway call, so the device may wait as long as the gateway takes while
// the server keeps answering everyone else.
class AiUploadHandler {
public:
    // `photo` gives the photo's bytes once the gateway is to be called; it may wait for them.
    static QCoro::Task<HttpResponse> answer(const EventSession& session, QString eventId,
                                            QString submissionId, QString styleId,
                                            std::function<QCoro::Task<QByteArray>()> photo);

    // Sent to devices when this PC holds no gateway credential.
    static const QString credentialUnavailableMessage;
};

} // namespace glimmora
