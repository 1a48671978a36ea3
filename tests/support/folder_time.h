#pragma once

#include <QString>

#include <chrono>

namespace glimmora::test {

// Sets a folder's modification time. std::filesystem::last_write_time cannot set a folder's
// time with MinGW (it opens the path as a file), and QFile cannot open a folder.
bool setFolderTime(const QString& folder, std::chrono::system_clock::time_point time);

} // namespace glimmora::test
