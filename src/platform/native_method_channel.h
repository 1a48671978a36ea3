#pragma once

#include "base/app_error.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace glimmora {

struct MethodCall {
    QString method;
    QVariant arguments;
};

struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::Success;
    QVariant value;
    QString errorMessage;
};

// Raised by a handler for a method it does not know; the host is told "not implemented".
class MethodNotImplemented : public AppError {
public:
    explicit MethodNotImplemented(const QString& message) : AppError(ErrorKind::Plain, message) {}
};

// A named channel between the application and its desktop host: the host invokes methods,
// the application answers them through its handler. Lives on the UI thread.
class NativeMethodChannel {
public:
    using Handler = std::function<QCoro::Task<QVariant>(MethodCall)>;

    // The process-wide channel of that name.
    static NativeMethodChannel& named(const QString& name);

    const QString& name() const { return m_name; }
    // An empty handler removes the current one.
    void setMethodCallHandler(Handler handler) { m_handler = std::move(handler); }
    bool hasHandler() const { return static_cast<bool>(m_handler); }

    // The host's side: a call without a handler is not implemented; handler errors are replied
    // as errors, never raised.
    QCoro::Task<MethodReply> invoke(MethodCall call);

private:
    explicit NativeMethodChannel(QString name) : m_name(std::move(name)) {}

    QString m_name;
    Handler m_handler;
};

} // namespace glimmora
