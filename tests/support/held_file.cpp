/*
 * Drives a helper process that holds a file open, using lines on its input and output. hold()
 * starts it and waits for "held"; release() sends an empty line and waits for "released". The
 * destructor kills a helper that still runs.
 */
#include "support/held_file.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

namespace glimmora::test {

namespace {

// Processes start slowly under Wine.
constexpr int startMs = 60000;

// Waits for one exact line and skips others. False when the time is up or the process has ended.
bool readLine(QProcess& process, const QByteArray& line, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (process.canReadLine()) {
            if (process.readLine().trimmed() == line) {
                return true;
            }
            continue;
        }
        // Checked only once no full line is left, so a last line printed just before the end still
        // counts.
        if (process.state() == QProcess::NotRunning) {
            return false;
        }
        // Waits at most a second at a time, then looks at the state again.
        process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
    }
    return false;
}

// Built next to the tests, on Windows only.
QString holderProgram() {
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/glimmora-test-file-holder.exe");
}

} // namespace

bool HeldFile::available() {
#ifdef Q_OS_WIN
    return QFile::exists(holderProgram());
#else
    return false;
#endif
}

bool HeldFile::hold(const QString& path, Sharing sharing, int releaseAfterMs) {
    const QString mode = sharing == Sharing::None        ? QStringLiteral("none")
                         : sharing == Sharing::ReadWrite ? QStringLiteral("read")
                                                         : QStringLiteral("all");
    QStringList arguments{path, mode};
    if (releaseAfterMs > 0) {
        arguments.append(QString::number(releaseAfterMs));
    }
    // Errors go to the test's own error output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(holderProgram(), arguments);
    return m_process.waitForStarted(startMs) && readLine(m_process, "held", startMs);
}

bool HeldFile::release() {
    // A holder that has already ended, as after `releaseAfterMs`, has nothing left to release.
    if (m_process.state() == QProcess::NotRunning) {
        return true;
    }
    m_process.write("\n");
    const bool released = readLine(m_process, "released", startMs);
    m_process.waitForFinished(startMs);
    return released;
}

HeldFile::~HeldFile() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Waits for the end so that the file is free when the destructor returns.
        m_process.waitForFinished(startMs);
    }
}

} // namespace glimmora::test
