/*
 * Runs Xvfb and command-line tools as child processes to give tests a real screen and a second QR
 * reader. start must succeed first: it picks a display number, waits for the server's socket and
 * sets the environment that xdotool and later child processes inherit. fill and grab then act on
 * that display, and the destructor ends the server. The short-lived tools go through one helper
 * that bounds their run time; pictures pass between them and the test as files in temporary
 * folders that vanish on return.
 */
#include "support/virtual_screen.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace glimmora::test {

namespace {

// Runs a tool to its end; its standard output, or nothing when it failed.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments,
                              int* exitCode = nullptr, int timeoutMs = 20000) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return std::nullopt;
    }
    // A tool that ends with a non-zero code still yields its output, so callers that care ask for
    // the code.
    if (exitCode) {
        *exitCode = process.exitCode();
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

} // namespace

// Xvfb gets three seconds to end by itself and remove its socket and lock file before it is
// killed.
VirtualScreen::~VirtualScreen() {
    if (m_server) {
        m_server->terminate();
        if (!m_server->waitForFinished(3000)) {
            m_server->kill();
            m_server->waitForFinished(3000);
        }
    }
}

QString VirtualScreen::missingTool() {
    for (const QString& tool : {QStringLiteral("Xvfb"), QStringLiteral("xdotool"),
                                QStringLiteral("import"), QStringLiteral("zbarimg")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            return tool;
        }
    }
    return {};
}

bool VirtualScreen::start(QSize size) {
    // A display number no other screen of this machine holds.
    int number = 90 + int(QCoreApplication::applicationPid() % 400);
    // The process id spreads parallel test runs over 90 to 489, so id 12345 starts at 90 + 345 =
    // 435; numbers with a socket or lock file are passed over.
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
           QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
        ++number;
    }
    m_size = size;
    m_display = QStringLiteral(":%1").arg(number);
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server->start(QStringLiteral("Xvfb"),
                    {m_display, QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!m_server->waitForStarted(10000)) {
        return false;
    }
    const QDeadlineTimer deadline(20000);
    // A process that has started may have no screen yet; its socket file tells that clients can
    // connect.
    while (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
        if (deadline.hasExpired() || m_server->state() != QProcess::Running) {
            return false;
        }
        QThread::msleep(50);
    }
    // Set last, so a failed start leaves the environment as it was.
    qputenv("DISPLAY", m_display.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

bool VirtualScreen::fill(const QString& windowTitle) const {
    // Without a window manager the window takes the place and size it is given.
    int exitCode = -1;
    // --sync makes xdotool wait for the window, bounded here by 30 seconds; the title is escaped
    // because --name takes a pattern, and %@ stands for the windows found.
    const auto found =
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--name"), QRegularExpression::escape(windowTitle),
             QStringLiteral("windowmove"), QStringLiteral("%@"), QStringLiteral("0"),
             QStringLiteral("0"), QStringLiteral("windowsize"), QStringLiteral("%@"),
             QString::number(m_size.width()), QString::number(m_size.height())},
            &exitCode, 30000);
    return found && exitCode == 0;
}

QImage VirtualScreen::grab() const {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("screen.png"));
    int exitCode = -1;
    if (!run(QStringLiteral("import"),
             {QStringLiteral("-display"), m_display, QStringLiteral("-window"),
              QStringLiteral("root"), QStringLiteral("PNG24:") + path},
             &exitCode) ||
        exitCode != 0) {
        return {};
    }
    // The file is read in full here, before dir removes it.
    return QImage(path);
}

QStringList readWithZbar(const QImage& picture) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    if (!picture.save(path)) {
        return {};
    }
    // zbarimg ends with 4 when it finds nothing.
    const auto xml = run(QStringLiteral("zbarimg"),
                         {QStringLiteral("--xml"), QStringLiteral("-q"),
                          QStringLiteral("-Sdisable"), QStringLiteral("-Sqrcode.enable"), path});
    QStringList texts;
    if (!xml) {
        return texts;
    }
    // The lazy group keeps two codes apart, and the option lets a payload span lines.
    static const QRegularExpression data(QStringLiteral("<data><!\\[CDATA\\[(.*?)\\]\\]></data>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    for (auto match = data.globalMatch(QString::fromUtf8(*xml)); match.hasNext();) {
        texts.append(match.next().captured(1));
    }
    return texts;
}

} // namespace glimmora::test
