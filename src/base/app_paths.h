#pragma once

#include <QString>

namespace glimmora {

// Joins path parts with the platform's separator.
QString joinPath(const QString& base, const QString& name);
template <typename... Names>
QString joinPath(const QString& base, const QString& first, const Names&... rest) {
    return joinPath(joinPath(base, first), rest...);
}

// The last part of a path, split at both backslash and forward slash.
QString lastPathPart(const QString& path);

// The folder that holds the application's own files ("QuorvelEvent"): inside APPDATA when set,
// else inside the platform's per-user application data folder, else inside the temporary folder.
QString applicationFilesFolder();

} // namespace glimmora
