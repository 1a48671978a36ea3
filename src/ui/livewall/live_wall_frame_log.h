#pragma once

#include <QFile>
#include <QObject>

namespace glimmora {

class LiveWall;

// Writes one line per frame of a wall, for measuring it from outside its process: the wall
// clock in milliseconds since the epoch, the painting time in microseconds, the cards shown,
// the cards still being drawn, the wall's size, and the newest photo's file name when it was
// shown ("-" when not). Turned on by naming the file in GLIMMORA_LIVE_WALL_FRAME_LOG.
class LiveWallFrameLog : public QObject {
    Q_OBJECT

public:
    static constexpr const char* environmentVariable = "GLIMMORA_LIVE_WALL_FRAME_LOG";

    LiveWallFrameLog(LiveWall* wall, const QString& path);

    // A log for the wall when the environment asks for one; nothing otherwise.
    static void attachIfRequested(LiveWall* wall);

private:
    void write();

    LiveWall* m_wall;
    QFile m_file;
};

} // namespace glimmora
