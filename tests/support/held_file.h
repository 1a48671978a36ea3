#pragma once

#include <QProcess>
#include <QString>

namespace glimmora::test {

// Another process holding a file open (glimmora-test-file-holder), for the Windows rules on
// replacing open files. Lets go when destroyed.
class HeldFile {
public:
    enum class Sharing { None, ReadWrite, All };

    // Whether this platform has such rules and the holder program (false off Windows).
    static bool available();

    // Holds `path` until release() or, with `releaseAfterMs` above 0, for that long. False when
    // the holder did not report the file held in time.
    bool hold(const QString& path, Sharing sharing, int releaseAfterMs = 0);
    // Lets go and waits until the holder has.
    bool release();
    ~HeldFile();

private:
    QProcess m_process;
};

} // namespace glimmora::test
