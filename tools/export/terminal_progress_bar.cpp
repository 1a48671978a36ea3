/*
 * Shows export progress from counts passed in by the caller, either as a bar redrawn over itself
 * or as occasional log lines, with the rate averaged since construction.
 */
#include "terminal_progress_bar.h"

#include <QString>

namespace glimmora {

namespace {

constexpr int barWidth = 30;

} // namespace

TerminalProgressBar::TerminalProgressBar(QTextStream& out, bool interactive)
    : m_out(out), m_interactive(interactive) {
    m_clock.start();
}

void TerminalProgressBar::update(int done, int total) {
    const int percent = total > 0 ? done * 100 / total : 100;
    const double seconds = m_clock.elapsed() / 1000.0;
    const double rate = seconds > 0 ? done / seconds : 0;
    if (m_interactive) {
        const int filled = total > 0 ? done * barWidth / total : barWidth;
        // The carriage return redraws over the old line, and the trailing spaces cover what a
        // longer one left behind.
        m_out << '\r' << '[' << QString(filled, u'#') << QString(barWidth - filled, u'-') << "] "
              << done << '/' << total << QStringLiteral("  %1 photos/s").arg(rate, 0, 'f', 2)
              << "   ";
        m_out.flush();
    } else if (percent / 10 != m_lastPercent / 10 || done == total) {
        // Without a terminal, one line per tenth keeps logs short.
        m_out << done << '/' << total << " photos\n";
        m_out.flush();
    }
    // The start value -1 divided by 10 gives 0, so below 10 percent nothing is logged unless done
    // equals total.
    m_lastPercent = percent;
}

void TerminalProgressBar::finish() {
    if (m_interactive) {
        m_out << '\n';
        m_out.flush();
    }
}

} // namespace glimmora
