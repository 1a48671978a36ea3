#pragma once

#include "answer_checker.h"
#include "http_answer.h"
#include "photo_source.h"
#include "run_report.h"
#include "sim_options.h"
#include "submission_ledger.h"
#include "upload_planner.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <vector>

namespace glimmora {

class SimulatedDevice;

// Plays all devices of one run: joins them at once, hands out uploads at the chosen rate (one
// in flight per device), judges every answer, closes the sockets at the end, and stops by
// itself at the time limit.
class DeviceSimulation : public QObject {
    Q_OBJECT

public:
    static constexpr int leaveLimitMs = 5000;
    // Problems written to standard error as they happen; the report counts them all.
    static constexpr int printedProblems = 20;

    DeviceSimulation(const SimOptions& options, const PhotoSource& photos,
                     QObject* parent = nullptr);

    void start();
    const RunReport& report() const { return m_report; }

signals:
    void finished();

private:
    struct DeviceRun {
        SimulatedDevice* device = nullptr;
        UploadPlanner planner;
        int remaining = 0;
        int send = -1;
        qint64 bodyBytes = 0;
        AnswerChecker::UploadExpectation expectation;
        bool everConnected = false;
        bool done = false;
    };

    void deviceConnected(int index);
    void deviceFailed(int index, const QString& reason);
    void uploadAnswered(int index, const HttpAnswer& answer, double latencyMs);
    void uploadFailed(int index, const QString& error, double latencyMs);
    void afterUpload(int index);
    void pump();
    void startUpload(int index);
    void deviceDone(int index);
    void leaveAll();
    void deviceLeft();
    void finish(bool deadlineReached);
    void violation(int index, const QString& problem);
    void addNote(const QString& note);
    qint64 now() const { return m_clock.nsecsElapsed(); }

    SimOptions m_options;
    PhotoSource m_photos;
    QString m_runId;
    std::vector<DeviceRun> m_runs;
    std::deque<int> m_ready;
    SubmissionLedger m_ledger;
    RunReport m_report;
    QTimer m_pacer;
    QTimer m_deadline;
    QTimer m_leaveDeadline;
    QElapsedTimer m_clock;
    qint64 m_firstUploadNs = -1;
    qint64 m_lastAnswerNs = -1;
    qint64 m_started = 0;
    int m_pending = 0;
    int m_leaving = 0;
    int m_printed = 0;
    bool m_finished = false;
};

} // namespace glimmora
