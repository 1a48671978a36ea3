#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace glimmora {

// The dashboard's two numbers, how many of the photos wait for approval or are hidden, and the
// timer that has them counted again every two seconds.
class DashboardStats : public QObject {
    Q_OBJECT

public:
    static constexpr int intervalMs = 2000;

    // One count of the event's photos and what the operator's moderation says of them.
    struct PhotoCounts {
        int photos = 0;
        int waiting = 0;
        int hidden = 0;
        // Set when the moderation file was damaged: nothing counts as hidden or waiting then.
        std::optional<QString> moderationNotice;
    };

    explicit DashboardStats(QObject* parent = nullptr);

    // The dashboard's count of the event's photos (see PhotoFileRule); 0 without the folder.
    // Blocking: call off the UI thread.
    static int countPhotos(const QString& eventFolder);
    // The same count of every photo, with those waiting and hidden among them. Blocking.
    static PhotoCounts countPhotosAndModeration(const QString& eventFolder);

    int photoCount() const { return m_photoCount; }
    int deviceCount() const { return m_deviceCount; }
    int waitingCount() const { return m_waitingCount; }
    int hiddenCount() const { return m_hiddenCount; }
    // Returns whether a number changed.
    bool setCounts(int photos, int devices);
    bool setModerationCounts(int waiting, int hidden);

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
    int m_waitingCount = 0;
    int m_hiddenCount = 0;
};

} // namespace glimmora
