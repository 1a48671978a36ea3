#pragma once

#include <QString>

namespace glimmora {

// Joins path parts with the platform's separator. On Windows the result has only backslashes,
// whatever form the parts came in (Qt hands out "/" paths there too).
QString joinPath(const QString& base, const QString& name);
template <typename... Names>
QString joinPath(const QString& base, const QString& first, const Names&... rest) {
    return joinPath(joinPath(base, first), rest...);
}

// Whether two spellings name the same path: separators, "." and ".." parts and a trailing
// separator aside, and on Windows letter case too. Paths are compared with this, never as text.
bool samePath(const QString& a, const QString& b);

// The last part of a path, split at both backslash and forward slash.
QString lastPathPart(const QString& path);

// The folder that holds the application's own files ("QuorvelEvent"): inside APPDATA when set,
// else inside the platform's per-user application data folder, else inside the temporary folder.
QString applicationFilesFolder();

} // namespace glimmora
