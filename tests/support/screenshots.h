#pragma once

#include <QString>

namespace glimmora::test {

// Where screen tests save their screenshots for people to look at: GLIMMORA_SCREENSHOT_DIR when
// set, else the system's temporary folder. Made when missing.
QString screenshotFolder();

} // namespace glimmora::test
