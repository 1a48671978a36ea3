/*
 * Turns exceptions into text, with or without a prefix for the kind of error.
 */
#include "base/app_error.h"

namespace glimmora {

// text() reads the kind and the message, so both must stay declared before m_utf8, which is
// initialised from it.
AppError::AppError(ErrorKind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_utf8(text().toStdString()) {}

QString AppError::text() const {
    switch (m_kind) {
    case ErrorKind::State:
        return QStringLiteral("Bad state: ") + m_message;
    case ErrorKind::Plain:
        return QStringLiteral("Exception: ") + m_message;
    case ErrorKind::Format:
        return QStringLiteral("FormatException: ") + m_message;
    case ErrorKind::Argument:
        return QStringLiteral("Invalid argument(s): ") + m_message;
    case ErrorKind::FileSystem:
        break;
    }
    return m_message;
}

QString errorText(const std::exception& error) {
    // what() of an AppError already holds the prefix; without this branch a state error would read
    // "Exception: Bad state: …".
    if (const auto* appError = dynamic_cast<const AppError*>(&error)) {
        return appError->text();
    }
    return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
}

QString plainErrorText(const std::exception& error) {
    // what() would bring the prefix back, so the bare message is taken.
    if (const auto* appError = dynamic_cast<const AppError*>(&error)) {
        return appError->message();
    }
    return QString::fromUtf8(error.what());
}

QString errorText(std::exception_ptr error) {
    // Rethrowing a null pointer is undefined, so it is answered first.
    if (!error) {
        return QStringLiteral("Exception: unknown error");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Exception: unknown error");
    }
}

} // namespace glimmora
