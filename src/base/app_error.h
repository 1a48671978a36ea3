#pragma once

#include <QString>

#include <exception>
#include <string>

namespace glimmora {

// What went wrong, which decides how the error reads on screen and in the log.
enum class ErrorKind {
    State,      // a refused operation: "Bad state: …"
    Plain,      // a plain failure: "Exception: …"
    Format,     // a malformed document: "FormatException: …"
    Argument,   // a bad argument: "Invalid argument(s): …"
    FileSystem, // as the file system reports it, without a prefix
};

// The one error type raised inside the application.
class AppError : public std::exception {
public:
    AppError(ErrorKind kind, QString message);

    static AppError state(const QString& message) { return {ErrorKind::State, message}; }
    static AppError plain(const QString& message) { return {ErrorKind::Plain, message}; }
    static AppError format(const QString& message) { return {ErrorKind::Format, message}; }
    static AppError argument(const QString& message) { return {ErrorKind::Argument, message}; }
    static AppError fileSystem(const QString& message) { return {ErrorKind::FileSystem, message}; }

    ErrorKind kind() const { return m_kind; }
    const QString& message() const { return m_message; }

    // The error as people read it: the kind's prefix followed by the message.
    QString text() const;
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    ErrorKind m_kind;
    QString m_message;
    std::string m_utf8;
};

// Turns any error into the text shown in notices and written to the log.
QString errorText(const std::exception& error);
QString errorText(std::exception_ptr error);
// The same without the kind's prefix, for notices whose words are the application's own.
QString plainErrorText(const std::exception& error);

} // namespace glimmora
