#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <ctime>

namespace glimmora::test {

// A file of the source tree, e.g. "tests/export/golden".
inline QString sourcePath(const QString& relative) {
    return QDir(QStringLiteral(GLIMMORA_SOURCE_DIR)).filePath(relative);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
}

// Switches the process's local time zone, e.g. "GLM-1" for UTC+1 (POSIX TZ syntax).
inline void setLocalTimeZone(const char* tz) {
    qputenv("TZ", tz);
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
}

} // namespace glimmora::test

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace glimmora::test {

// Waits for a task in a nested event loop and raises its error here (QCoro::waitFor alone
// would wait forever for a task that fails).
template <typename T> T wait(QCoro::Task<T> task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto guarded = [](QCoro::Task<T> inner, std::exception_ptr& failure) -> QCoro::Task<> {
            try {
                co_await inner;
            } catch (...) {
                failure = std::current_exception();
            }
        };
        QCoro::waitFor(guarded(std::move(task), error));
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        auto guarded = [](QCoro::Task<T> inner,
                          std::exception_ptr& failure) -> QCoro::Task<std::optional<T>> {
            try {
                co_return co_await inner;
            } catch (...) {
                failure = std::current_exception();
            }
            co_return std::nullopt;
        };
        std::optional<T> result = QCoro::waitFor(guarded(std::move(task), error));
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*result);
    }
}

} // namespace glimmora::test
