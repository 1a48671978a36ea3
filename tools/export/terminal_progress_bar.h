#pragma once

#include <QElapsedTimer>
#include <QTextStream>

namespace glimmora {

// A one-line progress bar redrawn in place on a terminal; plain lines elsewhere.
class TerminalProgressBar {
public:
    TerminalProgressBar(QTextStream& out, bool interactive);

    void update(int done, int total);
    void finish();

private:
    QTextStream& m_out;
    bool m_interactive;
    QElapsedTimer m_clock;
    int m_lastPercent = -1;
};

} // namespace glimmora
