/*
 * Formats each Qt message with Qt's message pattern and writes it to standard error, ending the
 * process after a fatal one.
 */
#include "base/console_log.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace glimmora {

namespace {

void writeToStandardError(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    QByteArray line = qFormatLogMessage(type, context, message).toUtf8();
    // Joined before writing, so that a single fwrite carries both the text and its line end.
    line += '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    if (type == QtFatalMsg) {
        std::abort();
    }
}

} // namespace

void ConsoleLog::install() {
    qInstallMessageHandler(writeToStandardError);
}

} // namespace glimmora
