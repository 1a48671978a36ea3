#pragma once

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>

namespace glimmora {

// The pixel size of a design picture (normally a frame). The first reading of a path, good or
// failed, is kept for as long as the program runs and answers every later request: each reading
// decodes the whole picture. Call from one thread (the UI thread).
QCoro::Task<QSize> readDesignImageSize(QString path);

} // namespace glimmora
