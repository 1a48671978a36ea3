/*
 * Appends a line to a file each time the wall reports a painted frame, reading the figures from
 * the wall and its scene at that moment. The log is a child of the wall, which therefore owns and
 * deletes it.
 */
#include "ui/livewall/live_wall_frame_log.h"

#include "ui/kit/live_wall.h"

#include <QDateTime>
#include <QFileInfo>

namespace glimmora {

LiveWallFrameLog::LiveWallFrameLog(LiveWall* wall, const QString& path)
    : QObject(wall), m_wall(wall), m_file(path) {
    // Append keeps the lines of earlier runs, and Unbuffered lets another process read each line
    // at once. If the file cannot be opened, nothing is connected and the wall runs without a log.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        connect(wall, &LiveWall::framePainted, this, &LiveWallFrameLog::write);
    }
}

void LiveWallFrameLog::attachIfRequested(LiveWall* wall) {
    const QString path = qEnvironmentVariable(environmentVariable);
    if (!path.isEmpty()) {
        new LiveWallFrameLog(wall, path);
    }
}

void LiveWallFrameLog::write() {
    const LiveWallScene& scene = m_wall->scene();
    const QStringList& painted = scene.paintedPaths();
    const QList<LiveWallPhotoRecord>& photos = scene.feed().photos();
    QString newest = QStringLiteral("-");
    if (!photos.isEmpty() && painted.contains(photos.first().path)) {
        newest = QFileInfo(photos.first().path).fileName();
    }
    // The file name goes in last, so a percent sign in it is not taken for a placeholder.
    const QString line = QStringLiteral("%1 %2 %3 %4 %5x%6 %7\n")
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(m_wall->lastPaintMicroseconds())
                             .arg(painted.size())
                             .arg(scene.pendingCards())
                             .arg(m_wall->width())
                             .arg(m_wall->height())
                             .arg(newest);
    m_file.write(line.toUtf8());
}

} // namespace glimmora
