#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace glimmora {

// The dashboard's two numbers and the timer that has them counted again every two seconds.
class DashboardStats : public QObject {
    Q_OBJECT

public:
    static constexpr int intervalMs = 2000;

    explicit DashboardStats(QObject* parent = nullptr);

    // The dashboard's count of the event's photos (see PhotoFileRule); 0 without the folder.
    // Blocking: call off the UI thread.
    static int countPhotos(const QString& eventFolder);

    int photoCount() const { return m_photoCount; }
    int deviceCount() const { return m_deviceCount; }
    // Returns whether a number changed.
    bool setCounts(int photos, int devices);

    // Ticks at once and then every interval, until stopped.
    void start();
    void stop();
    bool isRunning() const { return m_timer.isActive(); }

signals:
    void tick();

private:
    QTimer m_timer;
    int m_photoCount = 0;
    int m_deviceCount = 0;
};

} // namespace glimmora
