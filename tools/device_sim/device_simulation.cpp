/*
 * Drives a load run as a chain of signals and timers in which each device joins, connects, uploads
 * and leaves. Connected devices with uploads left wait in m_ready; pump() takes them out at the
 * chosen rate, and the answer or failure puts the device back in the queue or retires it. Once
 * m_pending drops to zero the sockets are closed, and finish() completes the report and emits
 * finished(). Handlers find their device by its index in m_runs, so that vector must not change
 * once the devices start.
 */
#include "device_simulation.h"

#include "simulated_device.h"
#include "upload_form.h"

#include <QRandomGenerator>

#include <cmath>
#include <cstdio>

namespace glimmora {

DeviceSimulation::DeviceSimulation(const SimOptions& options, const PhotoSource& photos,
                                   QObject* parent)
    : QObject(parent), m_options(options), m_photos(photos) {
    m_pacer.setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 percent, which would distort the upload
    // rate.
    m_pacer.setTimerType(Qt::PreciseTimer);
    connect(&m_pacer, &QTimer::timeout, this, &DeviceSimulation::pump);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish(true); });
    m_leaveDeadline.setSingleShot(true);
    connect(&m_leaveDeadline, &QTimer::timeout, this, [this] {
        // m_leaving has been counted down by the sockets that did close, so the note names only
        // the stragglers. Passing false keeps this from being reported as a timeout.
        addNote(QStringLiteral("%1 device sockets did not finish closing within %2 ms")
                    .arg(m_leaving)
                    .arg(leaveLimitMs));
        finish(false);
    });
}

void DeviceSimulation::start() {
    // The clock must run before any device starts, because now() is the base for pacing and for
    // both durations in the report.
    m_clock.start();
    m_deadline.start(m_options.timeoutMs);
    // Fresh ids on every run, so that a second run against the same event is no replay.
    m_runId = QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    m_report.target = m_options.authority();
    m_report.devices = m_options.devices;
    // Widened before multiplying, so that a large device count times a large upload count does not
    // overflow int.
    m_report.uploadsPlanned = qint64(m_options.devices) * m_options.uploads;
    m_runs.reserve(size_t(m_options.devices));
    // Set to the full count before any device starts; counting up along the way would let an early
    // failure reach zero and end the run too soon.
    m_pending = m_options.devices;
    for (int index = 0; index < m_options.devices; ++index) {
        // Run id 0000beef and index 3 give the id sim-0000beef-d3.
        auto* device = new SimulatedDevice(
            index, m_options, QStringLiteral("sim-%1-d%2").arg(m_runId).arg(index), this);
        connect(device, &SimulatedDevice::connected, this,
                [this, index] { deviceConnected(index); });
        connect(device, &SimulatedDevice::failed, this,
                [this, index](const QString& reason) { deviceFailed(index, reason); });
        connect(device, &SimulatedDevice::violation, this,
                [this, index](const QString& problem) { violation(index, problem); });
        connect(device, &SimulatedDevice::uploadAnswered, this,
                [this, index](const HttpAnswer& answer, double latencyMs) {
                    uploadAnswered(index, answer, latencyMs);
                });
        connect(device, &SimulatedDevice::uploadFailed, this,
                [this, index](const QString& error, double latencyMs) {
                    uploadFailed(index, error, latencyMs);
                });
        connect(device, &SimulatedDevice::socketLost, this, [this, index] {
            // With an upload still in flight the device is not retired here; the upload's answer
            // or failure leads to afterUpload(), which checks the connection.
            if (!m_runs[size_t(index)].device->isUploading()) {
                deviceDone(index);
            }
        });
        connect(device, &SimulatedDevice::left, this, &DeviceSimulation::deviceLeft);
        m_runs.push_back(DeviceRun{
            .device = device,
            .planner = UploadPlanner(m_runId, index, m_options.devices, m_options.repeatFraction),
            .remaining = m_options.uploads,
        });
    }
    // Every device at once, as when a crowd scans the code.
    for (DeviceRun& run : m_runs) {
        run.device->start();
    }
}

void DeviceSimulation::addNote(const QString& note) {
    // Many devices raise the same note, so each text is kept once.
    if (!m_report.notes.contains(note)) {
        m_report.notes.append(note);
    }
}

void DeviceSimulation::violation(int index, const QString& problem) {
    m_report.addViolation(problem);
    // m_printed is shared with deviceFailed(), so the limit covers both kinds of problem together.
    if (m_printed++ < printedProblems) {
        std::fprintf(stderr, "glimmora-device-sim: device %d: %s\n", index, qPrintable(problem));
    }
}

void DeviceSimulation::deviceConnected(int index) {
    DeviceRun& run = m_runs[size_t(index)];
    // Stays true after the socket is lost, so finish() still counts the device as having
    // connected.
    run.everConnected = true;
    const AnswerChecker::JoinVerdict& join = run.device->joinAnswer();
    if (m_options.phone && !join.collectPhoneNumber) {
        addNote(
            QStringLiteral("the event does not collect phone numbers; the server ignores them"));
    }
    if (!m_options.phone && join.collectPhoneNumber && m_options.uploads > 0) {
        addNote(QStringLiteral("the event collects phone numbers; --phone sends ten digits"));
    }
    if (!m_options.styleId.isEmpty() && !join.styleIds.contains(m_options.styleId)) {
        addNote(QStringLiteral("style \"%1\" is not published by the event (published: %2); its "
                               "uploads must be refused with UNKNOWN_AI_STYLE")
                    .arg(m_options.styleId, join.styleIds.isEmpty()
                                                ? QStringLiteral("none")
                                                : join.styleIds.join(QStringLiteral(", "))));
    }
    if (run.remaining > 0) {
        m_ready.push_back(index);
        pump();
    } else {
        deviceDone(index);
    }
}

void DeviceSimulation::deviceFailed(int index, const QString& reason) {
    m_report.addDeviceFailure(reason);
    if (m_printed++ < printedProblems) {
        std::fprintf(stderr, "glimmora-device-sim: device %d: %s\n", index, qPrintable(reason));
    }
    deviceDone(index);
}

void DeviceSimulation::pump() {
    while (!m_ready.empty() && !m_finished) {
        // The first upload goes out unpaced and sets the time base. m_started is the k of the next
        // upload: at rate 4 with 3 started, it is due 750 ms after the first.
        if (m_options.rate > 0 && m_firstUploadNs >= 0) {
            // Upload k is due k / rate seconds after the first; late ones catch up at once.
            const qint64 dueNs =
                m_firstUploadNs + qint64(std::llround(double(m_started) * 1e9 / m_options.rate));
            const qint64 waitNs = dueNs - now();
            if (waitNs > 0) {
                if (!m_pacer.isActive()) {
                    // Rounded up to whole milliseconds: 1.2 ms left becomes 2 ms. Rounding down
                    // could wake pump() before the upload is due.
                    m_pacer.start(int((waitNs + 999'999) / 1'000'000));
                }
                return;
            }
        }
        const int index = m_ready.front();
        m_ready.pop_front();
        // The socket may have dropped while the device was queued.
        if (!m_runs[size_t(index)].device->isConnected()) {
            deviceDone(index);
            continue;
        }
        startUpload(index);
    }
}

void DeviceSimulation::startUpload(int index) {
    DeviceRun& run = m_runs[size_t(index)];
    const UploadPlanner::Planned plan = run.planner.next();
    --run.remaining;
    const AnswerChecker::JoinVerdict& join = run.device->joinAnswer();
    UploadForm::Fields fields;
    fields.eventId = join.eventId;
    // Non-ASCII text on purpose: the server decodes the fields as strict UTF-8.
    fields.name = QStringLiteral("Zoë Rehearsal %1-%2").arg(index + 1).arg(plan.guestNumber + 1);
    fields.message =
        QStringLiteral("Photo %1 from device %2 ✨").arg(plan.guestNumber + 1).arg(index + 1);
    if (m_options.phone) {
        // Always ten digits: "55" plus eight. Index 3 with guest 7 gives 300007, so 5500300007.
        // The modulo keeps the width, at the price of numbers repeating from index 1000 on.
        const qint64 number = (qint64(index) * 100'000 + plan.guestNumber) % 100'000'000;
        fields.phoneNumber = QStringLiteral("55%1").arg(number, 8, 10, QChar(u'0'));
    }
    fields.submissionId = plan.submissionId;
    fields.styleId = m_options.styleId;
    const UploadForm form(fields, m_photos.photo(plan.photoIndex),
                          m_photos.fileName(plan.photoIndex), m_photos.mediaType(plan.photoIndex));

    run.send = m_ledger.begin(plan.submissionId);
    run.bodyBytes = form.bodySize();
    // Clears what the previous upload left behind. The ledger adds its part in uploadAnswered(),
    // since overlaps with other sends are not known yet.
    run.expectation = {};
    run.expectation.eventId = join.eventId;
    run.expectation.styleId = m_options.styleId;
    run.expectation.stylePublished = join.styleIds.contains(m_options.styleId);
    ++m_report.uploadsSent;
    if (plan.repeat) {
        ++m_report.repeatsSent;
    }
    if (m_firstUploadNs < 0) {
        m_firstUploadNs = now();
    }
    ++m_started;
    run.device->upload(form);
}

void DeviceSimulation::uploadAnswered(int index, const HttpAnswer& answer, double latencyMs) {
    DeviceRun& run = m_runs[size_t(index)];
    m_lastAnswerNs = now();
    // Asked before finish() records this outcome, so the answer is not judged against itself.
    m_ledger.describe(run.send, run.expectation);
    AnswerChecker::UploadVerdict verdict = AnswerChecker::checkUpload(answer, run.expectation);
    const QString contradiction = m_ledger.finish(run.send, verdict.outcome);
    // A contradiction between sends counts only if the answer kept the protocol by itself, so one
    // answer yields at most one problem.
    if (verdict.problem.isEmpty() && !contradiction.isEmpty()) {
        verdict.problem = contradiction;
        verdict.outcome = AnswerChecker::UploadOutcome::Broken;
    }
    const QString problem = verdict.problem;
    // Emptied before the report gets the verdict, so the problem text reaches it through
    // violation() alone.
    verdict.problem.clear();
    m_report.addUploadAnswer(answer.status, latencyMs, run.bodyBytes, verdict);
    if (!problem.isEmpty()) {
        violation(index, problem);
    }
    afterUpload(index);
}

void DeviceSimulation::uploadFailed(int index, const QString& error, double latencyMs) {
    Q_UNUSED(latencyMs);
    DeviceRun& run = m_runs[size_t(index)];
    m_lastAnswerNs = now();
    // The send must be closed in the ledger even without an answer.
    m_ledger.finish(run.send, AnswerChecker::UploadOutcome::Broken);
    ++m_report.uploadsUnanswered;
    violation(index, QStringLiteral("upload got no answer: %1").arg(error));
    afterUpload(index);
}

void DeviceSimulation::afterUpload(int index) {
    DeviceRun& run = m_runs[size_t(index)];
    if (run.remaining > 0 && run.device->isConnected()) {
        // Joins the back of the queue, so devices take turns. If the socket is gone instead, the
        // remaining uploads are not sent and uploadsSent stays below uploadsPlanned.
        m_ready.push_back(index);
        pump();
    } else {
        deviceDone(index);
    }
}

void DeviceSimulation::deviceDone(int index) {
    DeviceRun& run = m_runs[size_t(index)];
    // Several paths can retire the same device, such as a lost socket followed by its turn in
    // pump(). The flag makes m_pending drop once per device.
    if (run.done) {
        return;
    }
    run.done = true;
    if (--m_pending == 0) {
        leaveAll();
    }
}

void DeviceSimulation::leaveAll() {
    if (m_finished) {
        return;
    }
    for (DeviceRun& run : m_runs) {
        // A true result means a left signal is still to come, which deviceLeft() counts down.
        if (run.device->leave()) {
            ++m_leaving;
        }
    }
    if (m_leaving == 0) {
        finish(false);
    } else {
        m_leaveDeadline.start(leaveLimitMs);
    }
}

void DeviceSimulation::deviceLeft() {
    if (--m_leaving == 0) {
        finish(false);
    }
}

void DeviceSimulation::finish(bool deadlineReached) {
    if (m_finished) {
        return;
    }
    // Set before the abort() calls below, so that signals they may raise cannot start uploads or
    // finish the run twice.
    m_finished = true;
    m_pacer.stop();
    m_deadline.stop();
    m_leaveDeadline.stop();
    // Only unfinished work makes the time limit a failure; slow closing sockets do not.
    m_report.timedOut = deadlineReached && m_pending > 0;
    for (DeviceRun& run : m_runs) {
        const AnswerChecker::JoinVerdict& join = run.device->joinAnswer();
        m_report.joined += join.admitted ? 1 : 0;
        m_report.connected += run.everConnected ? 1 : 0;
        if (run.device->joinStatus() != 0) {
            m_report.addJoinAnswer(run.device->joinStatus());
        }
        // Devices that failed earlier are already done and recorded; this catches those still
        // joining or connecting.
        if (!run.done && !run.everConnected) {
            m_report.addDeviceFailure(
                QStringLiteral("did not join and connect before the time limit"));
        }
        if (run.device->isUploading()) {
            ++m_report.uploadsUnanswered;
        }
        run.device->abort();
    }
    m_report.runSeconds = double(now()) / 1e9;
    // Spans from the first send to the last answer or failure, leaving out joining and closing.
    if (m_firstUploadNs >= 0 && m_lastAnswerNs > m_firstUploadNs) {
        m_report.uploadSeconds = double(m_lastAnswerNs - m_firstUploadNs) / 1e9;
    }
    emit finished();
}

} // namespace glimmora
