/*
 * Gathers the results of a run and renders them as text for people and as JSON for programs. The
 * add methods raise counters, collect latencies and pass problem texts to keepProblem(), which
 * merges repeats and bounds the list. text() and json() change nothing and work out percentiles
 * and rates afresh on each call. Times such as uploadSeconds are only read here, so they must be
 * set before rendering.
 */
#include "run_report.h"

#include "base/json_values.h"

#include <algorithm>
#include <cmath>

namespace glimmora {

namespace {

using Outcome = AnswerChecker::UploadOutcome;

// Keeps three decimals: 12.34567 becomes 12.346.
double rounded(double value) {
    return std::round(value * 1000.0) / 1000.0;
}

QString fixed(double value, int decimals = 1) {
    return QString::number(value, 'f', decimals);
}

// QMap iterates in key order, so statuses come out ascending, as in "200 x12, 503 x3".
QString countsText(const QMap<int, qint64>& counts) {
    QStringList parts;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        parts.append(QStringLiteral("%1 x%2").arg(it.key()).arg(it.value()));
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(u", ");
}

// JSON object keys are strings, hence the conversion of the status; no counts give an empty
// object.
Json countsJson(const QMap<int, qint64>& counts) {
    Json json = Json::object();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        json[std::to_string(it.key())] = it.value();
    }
    return json;
}

} // namespace

// Nearest-rank percentile: the result is a measured value, never an interpolated one. Of 10
// values, 0.95 gives rank ceil(9.5) = 10 and so index 9, the largest. The values are taken by copy
// because nth_element reorders them.
double RunReport::percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    const double rank = std::ceil(fraction * double(values.size()));
    // The clamp keeps the rank between 1 and the count, so a fraction of 0 yields the smallest
    // value instead of an index below zero.
    const auto index = size_t(std::clamp(rank, 1.0, double(values.size()))) - 1;
    std::nth_element(values.begin(), values.begin() + qsizetype(index), values.end());
    return values[index];
}

void RunReport::addUploadAnswer(int status, double latencyMs, qint64 bodyBytes,
                                const AnswerChecker::UploadVerdict& verdict) {
    // Latency, status and bytes are recorded for each answer, whatever its outcome, so the
    // percentiles include refused and broken ones.
    m_latenciesMs.push_back(latencyMs);
    ++m_statusCounts[status];
    bodyBytesAnswered += bodyBytes;
    switch (verdict.outcome) {
    case Outcome::StoredNow:
        ++stored;
        break;
    case Outcome::Replayed:
        ++replayed;
        break;
    case Outcome::StillProcessing:
        ++stillProcessing;
        break;
    case Outcome::AiComplete:
        ++aiComplete;
        break;
    case Outcome::AiRefused:
        ++aiRefused;
        break;
    // Raises no outcome counter; what went wrong shows up through the verdict's problem text
    // below.
    case Outcome::Broken:
        break;
    }
    // Overlaps with stored and replayed: such an upload is counted in both places, so the outcome
    // counters must not be summed with this one.
    if ((verdict.outcome == Outcome::StoredNow || verdict.outcome == Outcome::Replayed) &&
        !verdict.csvSynced) {
        ++csvPending;
    }
    // Independent of the outcome: an upload counted as stored can still add a violation.
    if (!verdict.problem.isEmpty()) {
        addViolation(verdict.problem);
    }
}

void RunReport::addViolation(const QString& problem) {
    ++m_violations;
    keepProblem(problem);
}

// Counted apart from violations, but the texts share one list, so equal wording from both sources
// merges into one entry.
void RunReport::addDeviceFailure(const QString& problem) {
    ++m_deviceFailures;
    keepProblem(problem);
}

// A known text only raises its count, even when the list is full. A new text beyond keptProblems
// is lost and merely counted in m_otherProblems, so many different messages cannot swell the
// report.
void RunReport::keepProblem(const QString& problem) {
    for (auto& [text, count] : m_problems) {
        if (text == problem) {
            ++count;
            return;
        }
    }
    if (m_problems.size() < keptProblems) {
        m_problems.append({problem, 1});
    } else {
        ++m_otherProblems;
    }
}

QString RunReport::text() const {
    // Without a measured upload time both rates are 0 instead of a division by zero. A megabyte is
    // 1e6 bytes: 5,000,000 bytes in 2 s give 2.50 MB/s.
    const double perSecond = uploadSeconds > 0 ? double(uploadsAnswered()) / uploadSeconds : 0;
    const double megabytes =
        uploadSeconds > 0 ? double(bodyBytesAnswered) / 1e6 / uploadSeconds : 0;
    QStringList lines;
    lines << QStringLiteral("Target %1, %2 devices, %3 s")
                 .arg(target)
                 .arg(devices)
                 .arg(fixed(runSeconds, 3));
    lines << QStringLiteral("Devices: %1 joined, %2 connected; join answers by status: %3")
                 .arg(joined)
                 .arg(connected)
                 .arg(countsText(m_joinStatusCounts));
    lines << QStringLiteral("Uploads: %1 planned, %2 sent (%3 repeats), %4 answered, %5 "
                            "unanswered, in %6 s")
                 .arg(uploadsPlanned)
                 .arg(uploadsSent)
                 .arg(repeatsSent)
                 .arg(uploadsAnswered())
                 .arg(uploadsUnanswered)
                 .arg(fixed(uploadSeconds, 3));
    lines << QStringLiteral("Throughput: %1 uploads/s, %2 MB/s")
                 .arg(fixed(perSecond, 2), fixed(megabytes, 2));
    // A fraction of 1.0 gives the last rank and thus the maximum; without any latencies all four
    // values are 0.
    lines << QStringLiteral("Latency ms: p50 %1, p95 %2, p99 %3, max %4")
                 .arg(
                     fixed(percentile(m_latenciesMs, 0.50)), fixed(percentile(m_latenciesMs, 0.95)),
                     fixed(percentile(m_latenciesMs, 0.99)), fixed(percentile(m_latenciesMs, 1.0)));
    lines << QStringLiteral("Upload answers by status: %1").arg(countsText(m_statusCounts));
    lines << QStringLiteral("Outcomes: %1 stored, %2 replayed, %3 still processing, %4 with "
                            "guest data sync pending, %5 AI complete, %6 AI refused")
                 .arg(stored)
                 .arg(replayed)
                 .arg(stillProcessing)
                 .arg(csvPending)
                 .arg(aiComplete)
                 .arg(aiRefused);
    lines << QStringLiteral("Protocol violations: %1").arg(m_violations);
    lines << QStringLiteral("Device failures: %1").arg(m_deviceFailures);
    for (const auto& [problem, count] : m_problems) {
        // The count goes in first: the problem text is inserted last, so a "%1" inside it is not
        // taken for a placeholder.
        lines << QStringLiteral("  %1x %2").arg(count).arg(problem);
    }
    if (m_otherProblems > 0) {
        lines << QStringLiteral("  %1x other problems").arg(m_otherProblems);
    }
    for (const QString& note : notes) {
        lines << QStringLiteral("Note: %1").arg(note);
    }
    if (timedOut) {
        lines << QStringLiteral("The run reached its time limit before it finished.");
    }
    lines << (passed() ? QStringLiteral("Result: PASSED") : QStringLiteral("Result: FAILED"));
    return lines.join(u'\n');
}

// Repeats the figures of text() under fixed keys, with times, rates and latencies rounded to three
// decimals where the text shows one to three.
QByteArray RunReport::json() const {
    Json latency = Json::object();
    latency["p50"] = rounded(percentile(m_latenciesMs, 0.50));
    latency["p95"] = rounded(percentile(m_latenciesMs, 0.95));
    latency["p99"] = rounded(percentile(m_latenciesMs, 0.99));
    latency["max"] = rounded(percentile(m_latenciesMs, 1.0));
    Json problems = Json::array();
    // Entries keep the order in which each problem was first met, not the order of their counts.
    for (const auto& [problem, count] : m_problems) {
        Json entry = Json::object();
        entry["problem"] = problem.toStdString();
        entry["count"] = count;
        problems.push_back(entry);
    }
    Json body = Json::object();
    body["target"] = target.toStdString();
    body["devices"] = devices;
    body["joined"] = joined;
    body["connected"] = connected;
    body["joinStatusCounts"] = countsJson(m_joinStatusCounts);
    body["uploadsPlanned"] = uploadsPlanned;
    body["uploadsSent"] = uploadsSent;
    body["repeatsSent"] = repeatsSent;
    body["uploadsAnswered"] = uploadsAnswered();
    body["uploadsUnanswered"] = uploadsUnanswered;
    body["seconds"] = rounded(runSeconds);
    body["uploadSeconds"] = rounded(uploadSeconds);
    // Same formulas as in text(), including the guard for zero seconds; change both together or
    // the two reports disagree.
    body["uploadsPerSecond"] =
        rounded(uploadSeconds > 0 ? double(uploadsAnswered()) / uploadSeconds : 0);
    body["megabytesPerSecond"] =
        rounded(uploadSeconds > 0 ? double(bodyBytesAnswered) / 1e6 / uploadSeconds : 0);
    body["latencyMs"] = latency;
    body["statusCounts"] = countsJson(m_statusCounts);
    body["stored"] = stored;
    body["replayed"] = replayed;
    body["stillProcessing"] = stillProcessing;
    body["csvPending"] = csvPending;
    body["aiComplete"] = aiComplete;
    body["aiRefused"] = aiRefused;
    body["violations"] = m_violations;
    body["deviceFailures"] = m_deviceFailures;
    body["problems"] = problems;
    body["otherProblems"] = m_otherProblems;
    body["timedOut"] = timedOut;
    body["passed"] = passed();
    return dumpJson(body);
}

} // namespace glimmora
