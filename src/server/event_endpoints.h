#pragma once

#include "net/http_reply.h"
#include "net/http_response.h"

#include <QHttpServerRequest>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

namespace glimmora {

class DeviceRegistry;
class EventSession;
class SentPhotos;

// The server's HTTP endpoints: /health, /join (which admits devices), /device (the socket's
// admission), /keepsake (a device's own keepsake) and the refusals of /upload (whose bodies go to
// the upload pipeline as they arrive), and the answer to an oversized body.
class EventEndpoints {
public:
    // What /health answers. Phones look for this text to find the server: a contract with them
    // that must not change.
    static constexpr const char* healthText = "QUORVEL_EVENT_SERVER_OK";

    EventEndpoints(const EventSession& session, DeviceRegistry& devices, SentPhotos& sentPhotos);

    void handle(const QHttpServerRequest& request, const HttpReply& reply);
    // Nothing when a device socket may open; the refusal otherwise.
    std::optional<HttpResponse> admitDeviceSocket(const QUrl& target) const;
    HttpResponse oversizedAnswer(const QString& path, const QUrlQuery& query) const;
    // The refusal of an upload from a device that may not upload, known from the head alone;
    // nothing for every other request.
    std::optional<HttpResponse> refuseOnHead(const QByteArray& method, const QUrl& target) const;

private:
    HttpResponse joinAnswer(const QUrlQuery& query);

    const EventSession& m_session;
    DeviceRegistry& m_devices;
    SentPhotos& m_sentPhotos;
};

} // namespace glimmora
