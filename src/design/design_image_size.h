#pragma once

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>

namespace glimmora {

// The pixel size of a design picture (normally a frame). The first reading of a path, good or
// failed, is kept for as long as the program runs and answers every later request: each reading
// decodes the whole picture. Call from one thread (the UI thread).
QCoro::Task<QSize> readDesignImageSize(QString path);
// The next reading of the path reads the file again: the operator picked it anew (it may have
// changed on disk). A reading under way still answers its own callers.
void forgetDesignImageSize(const QString& path);

} // namespace glimmora
