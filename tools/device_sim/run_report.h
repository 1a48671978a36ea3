#pragma once

#include "answer_checker.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace glimmora {

// The figures of one run and how they are printed.
class RunReport {
public:
    // Distinct problems kept word for word; the rest are only counted.
    static constexpr int keptProblems = 20;

    int devices = 0;
    int joined = 0;
    int connected = 0;
    qint64 uploadsPlanned = 0;
    qint64 uploadsSent = 0;
    qint64 repeatsSent = 0;
    qint64 uploadsUnanswered = 0;
    qint64 stored = 0;
    qint64 replayed = 0;
    qint64 stillProcessing = 0;
    qint64 aiComplete = 0;
    qint64 aiRefused = 0;
    qint64 csvPending = 0;
    qint64 bodyBytesAnswered = 0;
    double uploadSeconds = 0;
    double runSeconds = 0;
    bool timedOut = false;
    QString target;
    QStringList notes;

    void addJoinAnswer(int status) { ++m_joinStatusCounts[status]; }
    void addUploadAnswer(int status, double latencyMs, qint64 bodyBytes,
                         const AnswerChecker::UploadVerdict& verdict);
    // An answer or socket message that broke the protocol, or a socket the server closed.
    void addViolation(const QString& problem);
    // A device that could not join or connect (its answers may also count as violations).
    void addDeviceFailure(const QString& problem);

    qint64 uploadsAnswered() const { return qint64(m_latenciesMs.size()); }
    qint64 violations() const { return m_violations; }
    qint64 deviceFailures() const { return m_deviceFailures; }
    const QMap<int, qint64>& statusCounts() const { return m_statusCounts; }
    bool passed() const { return m_violations == 0 && m_deviceFailures == 0 && !timedOut; }

    QString text() const;
    QByteArray json() const;

    // Nearest-rank percentile (0 < fraction <= 1); 0 for no values.
    static double percentile(std::vector<double> values, double fraction);

private:
    void keepProblem(const QString& problem);

    std::vector<double> m_latenciesMs;
    QMap<int, qint64> m_statusCounts;
    QMap<int, qint64> m_joinStatusCounts;
    qint64 m_violations = 0;
    qint64 m_deviceFailures = 0;
    // Problem text -> how often it happened, first seen first.
    QList<std::pair<QString, qint64>> m_problems;
    qint64 m_otherProblems = 0;
};

} // namespace glimmora
