#pragma once

#include <QObject>

class QSocketNotifier;

namespace glimmora {

// Turns SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and close on Windows), and the line "stop" on
// standard input, into a Qt signal on the main thread, so the host can stop its server the way
// the application does on exit.
class ShutdownSignal : public QObject {
    Q_OBJECT

public:
    explicit ShutdownSignal(QObject* parent = nullptr);
    ~ShutdownSignal() override;

signals:
    void requested();

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace glimmora
