#pragma once

#include "base/upload_limits.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace glimmora {

// The simulator's command line, checked as a whole before any traffic is sent.
class SimOptions {
public:
    // The server refuses anything larger; the simulator rehearses photos it accepts.
    static constexpr qint64 largestPhotoBytes = UploadLimits::maxPhotoBytes;
    // Below this a JPEG is mostly its own headers.
    static constexpr qint64 smallestPhotoBytes = 1024;
    static constexpr qint64 defaultPhotoBytes = 1'500'000;
    static constexpr int maxDevices = 1000;
    static constexpr int maxUploadsPerDevice = 100'000;
    // Bounds the memory kept per answer (latencies, submission history).
    static constexpr qint64 maxTotalUploads = 1'000'000;
    static constexpr double maxRate = 10'000;
    static constexpr int defaultTimeoutMs = 300'000;
    static constexpr int maxTimeoutMs = 24 * 3600 * 1000;

    QUrl link;
    // Where the traffic goes: the link's host unless --host names another.
    QString host;
    quint16 port = 80;
    int devices = 0;
    int uploads = 0;
    qint64 photoBytes = defaultPhotoBytes;
    QString photoFolder;
    // Uploads started per second over all devices; 0 starts each as soon as its device is free.
    double rate = 0;
    double repeatFraction = 0;
    bool phone = false;
    QString styleId;
    int timeoutMs = defaultTimeoutMs;
    bool json = false;
    bool helpRequested = false;

    // Reads the whole command line (program name first); nothing, with `error` set, on bad input.
    static std::optional<SimOptions> parse(const QStringList& arguments, QString* error);
    static QString usage();

    QString token() const;
    // The link's event id; empty for a link that carries only a token.
    QString linkEventId() const;
    // The link's own query plus the device's client id, sent to the traffic host.
    QByteArray joinTarget(const QString& clientId) const;
    QByteArray uploadTarget(const QString& deviceId) const;
    QUrl deviceSocketUrl(const QString& deviceId) const;
    // "host:port" as the Host header and the reports name it.
    QString authority() const;
};

} // namespace glimmora
