/*
 * Measures a picture on a pool thread and keeps the future of that reading per path. A failure is
 * carried in the result as a stored exception, so a cached one is rethrown to each caller that
 * awaits it.
 */
#include "design/design_image_size.h"

#include "base/app_error.h"
#include "design/picture_decoder.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace glimmora {

namespace {

struct SizeReading {
    QSize size;
    std::exception_ptr error;
};

QHash<QString, QFuture<SizeReading>>& designImageSizeCache() {
    static QHash<QString, QFuture<SizeReading>> cache;
    return cache;
}

SizeReading readSize(const QString& path) {
    SizeReading reading;
    try {
        // The decoded picture is released as soon as its size is taken.
        reading.size = PictureDecoder::decodeFile(path).size();
    } catch (...) {
        reading.error = std::current_exception();
    }
    return reading;
}

} // namespace

QCoro::Task<QSize> readDesignImageSize(QString path) {
    auto& cache = designImageSizeCache();
    auto found = cache.constFind(path);
    if (found == cache.constEnd()) {
        // Stored before it completes, so concurrent callers share one reading.
        found = cache.insert(path, QtConcurrent::run([path] { return readSize(path); }));
    }
    // Copied out of the cache before waiting: while this coroutine is suspended, another call may
    // insert or remove entries, which would leave the iterator invalid.
    QFuture<SizeReading> future = *found;
    const SizeReading reading = co_await future;
    if (reading.error) {
        std::rethrow_exception(reading.error);
    }
    co_return reading.size;
}

void forgetDesignImageSize(const QString& path) {
    designImageSizeCache().remove(path);
}

} // namespace glimmora
