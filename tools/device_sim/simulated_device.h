#pragma once

#include "answer_checker.h"
#include "http_answer.h"
#include "sim_options.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QWebSocket;

namespace glimmora {

class HttpConnection;
class UploadForm;

// One guest device: joins with the link, holds its device socket, and uploads one photo at a
// time over its own keep-alive connection. Reports what the server answers; judging uploads is
// left to the caller, which knows the history of every submission.
class SimulatedDevice : public QObject {
    Q_OBJECT

public:
    SimulatedDevice(int index, const SimOptions& options, const QString& clientId,
                    QObject* parent = nullptr);

    int index() const { return m_index; }
    const AnswerChecker::JoinVerdict& joinAnswer() const { return m_join; }
    // The status of the join answer; 0 before it or without one.
    int joinStatus() const { return m_joinStatus; }
    // Joined, told "connected", and the socket is still open.
    bool isConnected() const { return m_state == State::Connected; }
    bool isUploading() const { return m_uploading; }

    void start();
    void upload(const UploadForm& form);
    // Closes the device socket as the app does when it is done; false when none is open.
    bool leave();
    // Drops everything without further signals.
    void abort();

signals:
    void connected();
    // Could not join or connect; the device does nothing more.
    void failed(const QString& reason);
    void violation(const QString& problem);
    void uploadAnswered(const glimmora::HttpAnswer& answer, double latencyMs);
    void uploadFailed(const QString& error, double latencyMs);
    // The server closed the socket during the run (already reported as a violation).
    void socketLost();
    void left();

private:
    enum class State { Idle, Joining, Connecting, Connected, Lost, Leaving, Done };

    void httpAnswered(const HttpAnswer& answer);
    void httpFailed(const QString& error);
    void openSocket();
    void socketMessage(const QString& message);
    void socketEnded();
    void giveUp(const QString& reason);
    double elapsedMs() const;

    int m_index;
    const SimOptions& m_options;
    QString m_clientId;
    HttpConnection* m_http;
    QWebSocket* m_socket = nullptr;
    State m_state = State::Idle;
    bool m_uploading = false;
    int m_joinStatus = 0;
    AnswerChecker::JoinVerdict m_join;
    QElapsedTimer m_clock;
};

} // namespace glimmora
