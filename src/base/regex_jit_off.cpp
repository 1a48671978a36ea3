// Compiled into every program that links the base module (see CMakeLists.txt), never into a
// library, so that it runs before any pattern is compiled.

#include <QByteArray>
#include <QtGlobal>

#if defined(Q_OS_WIN) && defined(Q_CC_MINGW)

namespace {

// A thread that matched a JIT-compiled pattern keeps a thread_local JIT stack in Qt. MinGW frees
// a thread's emulated TLS before running its thread_local destructors, so freeing that stack
// faults as the thread ends; the loader swallows the fault, but winpthreads' key lock stays
// held and the program then hangs at exit. Without the JIT no such stack is ever made.
void turnOffRegexJit() {
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT")) {
        qputenv("QT_ENABLE_REGEXP_JIT", QByteArray("0"));
    }
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(turnOffRegexJit)

#endif
