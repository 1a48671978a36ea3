/*
 * Keeps one channel per name for the life of the process and turns the outcome of a handler into a
 * reply: a value, "not implemented" or an error text.
 */
#include "platform/native_method_channel.h"

namespace glimmora {

NativeMethodChannel& NativeMethodChannel::named(const QString& name) {
    static QHash<QString, std::shared_ptr<NativeMethodChannel>> channels;
    // A new name gets an empty pointer here; the reference lets the line below fill it in place.
    auto& channel = channels[name];
    if (!channel) {
        channel.reset(new NativeMethodChannel(name));
    }
    return *channel;
}

QCoro::Task<MethodReply> NativeMethodChannel::invoke(MethodCall call) {
    if (!m_handler) {
        co_return MethodReply{MethodReply::Kind::NotImplemented, {}, {}};
    }
    // Copied: the handler may be replaced while the call waits.
    const Handler handler = m_handler;
    try {
        // Awaited inside the try, so that an error raised after the handler has suspended also
        // becomes a reply.
        QVariant value = co_await handler(std::move(call));
        co_return MethodReply{MethodReply::Kind::Success, std::move(value), {}};
    } catch (const MethodNotImplemented& e) {
        co_return MethodReply{MethodReply::Kind::NotImplemented, {}, e.message()};
    } catch (const std::exception& e) {
        co_return MethodReply{MethodReply::Kind::Error, {}, errorText(e)};
    }
}

} // namespace glimmora
