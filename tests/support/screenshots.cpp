/*
 * Picks the folder from the environment on each call and makes it, parents included, before
 * returning its path.
 */
#include "support/screenshots.h"

#include <QDir>

namespace glimmora::test {

QString screenshotFolder() {
    const QString dir = qEnvironmentVariableIsSet("GLIMMORA_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("GLIMMORA_SCREENSHOT_DIR")
                            : QDir::tempPath();
    QDir().mkpath(dir);
    return dir;
}

} // namespace glimmora::test
