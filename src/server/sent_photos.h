#pragma once

#include "event/photo_moderation.h"
#include "net/http_reply.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrlQuery>

namespace glimmora {

class DeviceRegistry;
class EventSession;
class KeepsakeQueue;

// What each device hears about the photos it sent while this server runs: the photo's status
// ("photo_status": waiting for approval, on the wall or not shown) whenever the operator's
// moderation changes it, and its keepsake ("keepsake_ready") once rendered, which only that
// device may fetch (GET /keepsake). A device that connects again hears the latest of both.
// Lives on the server's thread; the disk is read off it.
class SentPhotos : public QObject {
    Q_OBJECT

public:
    static inline const QString waitingStatus = QStringLiteral("waiting_for_approval");
    static inline const QString onWallStatus = QStringLiteral("on_the_wall");
    static inline const QString notShownStatus = QStringLiteral("not_shown");
    // Photos remembered; the oldest are forgotten beyond it.
    static constexpr int rememberedLimit = 20000;

    SentPhotos(const EventSession& session, DeviceRegistry& devices, KeepsakeQueue& keepsakes,
               QObject* parent = nullptr);

    static QString statusOf(const PhotoModerationState& moderation, const QString& photoFileName);

    // A plain photo was stored for the device: its status is told and its keepsake queued.
    void stored(const QString& eventFolder, const QString& submissionId, const QString& deviceId);
    // The moderation file changed: every status that changed is told.
    QCoro::Task<> moderationChanged();
    // Tells a device that (re)connected what it may have missed.
    void deviceConnected(const QString& deviceId);
    // Another event folder: nothing sent to it before counts.
    void forget();

    // GET /keepsake?token=&deviceId=&submissionId=: 200 the PNG, 202 while it is being made,
    // 404 for anything else.
    QCoro::Task<> answerKeepsake(QUrlQuery query, HttpReply reply);

private:
    struct Sent {
        QString deviceId;
        QString photoFileName;
        QString status;
        bool keepsakeReady = false;
    };
    QCoro::Task<> tellStored(QString eventFolder, QString submissionId);
    void keepsakeFinished(const QString& eventFolder, const QString& submissionId, bool made);
    void sendStatus(const QString& submissionId, const Sent& sent);
    void sendKeepsakeReady(const QString& submissionId, const Sent& sent);
    bool servesFolder(const QString& eventFolder) const;

    const EventSession& m_session;
    DeviceRegistry& m_devices;
    KeepsakeQueue& m_keepsakes;
    QString m_eventFolder;
    // By submission id, oldest first in m_order.
    QHash<QString, Sent> m_sent;
    QList<QString> m_order;
};

} // namespace glimmora
