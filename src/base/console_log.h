#pragma once

namespace glimmora {

// Qt's messages (qDebug and the rest) written straight to standard error, one line each,
// flushed at once. Windows otherwise sends them to the debugger whenever the process has no
// console of its own (started by another program, or with its output redirected), and the
// command-line tools' logs would be lost.
class ConsoleLog {
public:
    static void install();
};

} // namespace glimmora
