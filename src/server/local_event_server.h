#pragma once

#include "event/event_ai_settings.h"
#include "net/http_limits.h"
#include "server/event_endpoints.h"
#include "server/event_session.h"
#include "server/keepsake_queue.h"
#include "server/upload_pipeline_options.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace glimmora {

class AiGatewayClient;
class AiGatewayCredentialProvider;
class DeviceRegistry;
class GuardedTcpServer;
class HttpServerAdapter;
class PhotoStorageWatch;
class SentPhotos;
class UploadBodyBudget;
class UploadPipeline;

// The LAN server that guests' devices join, hold a socket to and upload to. One per process;
// runs on one thread's event loop. A façade over the event session (EventSession), the devices
// (DeviceRegistry), the endpoints (EventEndpoints) and the upload pipeline; it owns the listener
// and drives the session through start, stop, refresh, hold, end and resume.
class LocalEventServer : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 8080;

    // The port is fixed for the product; tests pass their own.
    explicit LocalEventServer(quint16 listenPort = defaultPort, HttpLimits limits = {},
                              UploadPipelineOptions uploads = {}, QObject* parent = nullptr);
    ~LocalEventServer() override;

    void configureAiGateway(std::shared_ptr<AiGatewayClient> client,
                            std::shared_ptr<AiGatewayCredentialProvider> provider);
    // Renders the guests' keepsakes (the export's display photo); without it none are made.
    void setKeepsakeRenderer(DisplayPhotoRender render);
    KeepsakeQueue& keepsakes() { return *m_keepsakes; }
    // The operator changed the moderation file: the devices hear their photos' new status.
    void moderationChanged();
    // Serves the event; another event ends the devices' session and starts a new one when it
    // is active.
    void configureEvent(const EventConfiguration& configuration);

    // Registers every enabled style the gateway does not know yet; fails with a state error
    // meant for the operator. Called when the AI setup is saved.
    QCoro::Task<EventAiSettings> synchronizeAiStyles(EventAiSettings settings, QString eventId);
    // Reads the credential afresh: whether a gateway and its credential can make AI pictures
    // now. Guests are offered styles only while they can; start() and configureAiGateway()
    // read it too.
    QCoro::Task<bool> checkAiGateway();
    // The answer of the last check, as the join answer uses it.
    bool aiGatewayCanServe() const { return m_session.aiGatewayCanServe(); }

    // Refusals arrive as AppError of kind State; a port that cannot be bound as the system says.
    QCoro::Task<QString> start();
    QCoro::Task<> stop();
    void stopEventSession();
    QCoro::Task<QString> refresh();
    void holdEvent();
    void endEvent();
    void resumeEventSession();

    int port() const;
    int connectedDeviceCount() const;
    bool isListening() const { return m_httpServer != nullptr; }
    // Open connections of the listener, device sockets included.
    int openConnectionCount() const;
    QString joinUrlFor(const QString& host) const;

    // Session state, read by the dashboard.
    const EventSession& session() const { return m_session; }
    // Shortcuts their callers still use; the rest of the session is read through session().
    const std::optional<QString>& eventId() const { return m_session.eventId(); }
    bool sessionActive() const { return m_session.sessionActive(); }
    const QString& pairingCode() const { return m_session.pairingCode(); }
    const std::optional<QString>& token() const { return m_session.token(); }
    const std::shared_ptr<AiGatewayClient>& aiGatewayClient() const {
        return m_session.aiGatewayClient();
    }
    // Keys "{eventId}:{submissionId}" of uploads being written.
    const QSet<QString>& uploadsInFlight() const;
    UploadPipeline& uploads() { return *m_uploads; }

    // Why guest photos cannot be saved in the event folder just now ("Photos cannot be saved:
    // the disk is full"); empty while they can.
    QString storageProblem() const;

    // Trimmed; characters other than ASCII letters, digits, "_" and "-" become "_"; at most 120.
    static QString sanitizeClientId(const QString& value);

signals:
    // The number of connected devices may have changed.
    void connectedDevicesChanged();
    // Whether photos can be saved, or why not, changed.
    void storageProblemChanged();

private:
    void broadcastEventState(const QString& status);
    void bindListener();
    QCoro::Task<> forceCloseListener();
    void acceptDeviceSockets();
    // Removes, off the server's thread, what uploads cut off long ago left in the photos folder.
    void removeLeftovers();

    quint16 m_listenPort;
    HttpLimits m_limits;
    EventSession m_session;
    std::shared_ptr<UploadBodyBudget> m_bodyBudget;
    DeviceRegistry* m_devices;
    PhotoStorageWatch* m_storage;
    UploadPipeline* m_uploads;
    KeepsakeQueue* m_keepsakes;
    SentPhotos* m_sentPhotos;
    EventEndpoints m_endpoints;
    HttpServerAdapter* m_httpServer = nullptr;
    GuardedTcpServer* m_tcpServer = nullptr;
};

} // namespace glimmora
