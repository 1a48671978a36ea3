#pragma once

#include "livewall/live_wall_layout_cache.h"
#include "livewall/live_wall_photo_record.h"

#include <QCoro/QCoroTask>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace glimmora {

class LiveWallPhotoScan;

// The photos of one live wall and the bookkeeping its animations need. Folder scans run off the
// UI thread; their results are applied on the feed's own thread. A scan starts when the folder
// changes (debounced), when the operator's moderation changed, and, as a safety net, once a
// second. Every scan reads the moderation afresh.
class LiveWallFeed : public QObject {
    Q_OBJECT

public:
    struct Source {
        QString eventId;
        QString eventFolderPath;
        std::optional<QString> framePath;
    };

    static constexpr int defaultRefreshIntervalMs = 1000;
    // Long enough to take a photo and its record, renamed one after the other, in one scan.
    static constexpr int changeDebounceMs = 40;

    explicit LiveWallFeed(QObject* parent = nullptr,
                          int refreshIntervalMs = defaultRefreshIntervalMs);
    ~LiveWallFeed() override;

    // Reads the frame size, runs a first scan and starts refreshing.
    void start(Source source);
    // New inputs. Once started, a new frame is measured again and a new event or folder scanned
    // at once.
    void setSource(Source source);
    // No new scan starts; one under way finishes.
    void stopRefreshing();
    // The operator hid, showed or approved photos: a scan at once, after one under way.
    void moderationChanged();

    // One scan, applied when the visible list changed. A scan asked for while one runs follows it.
    QCoro::Task<> loadPhotos();
    QCoro::Task<> loadFrameCanvasSize();
    // A fresh collage for every card but the hero, without animation.
    void relayoutNonHeroPhotos();
    // Applies a new visible list: hero, hero change, size ratios, cache trimming, list version.
    void applyPhotos(QList<LiveWallPhotoRecord> photos);

    static bool samePhotos(const QList<LiveWallPhotoRecord>& a,
                           const QList<LiveWallPhotoRecord>& b);

    const Source& source() const { return m_source; }
    const QList<LiveWallPhotoRecord>& photos() const { return m_photos; }
    const std::optional<QString>& heroPath() const { return m_heroPath; }
    bool heroChanged() const { return m_heroChanged; }
    const QHash<QString, double>& sizeRatios() const { return m_sizeRatios; }
    int listVersion() const { return m_listVersion; }
    const std::optional<QSize>& frameCanvasSize() const { return m_frameCanvasSize; }
    const LiveWallLayoutCache& layoutCache() const { return m_layoutCache; }
    LiveWallLayoutCache& layoutCache() { return m_layoutCache; }
    bool isLoading() const { return m_loading; }
    bool isRefreshing() const { return m_refreshTimer.isActive(); }
    // Why the last moderation read hid nothing although the file was there.
    const std::optional<QString>& moderationNotice() const { return m_moderationNotice; }

signals:
    // Something the wall shows changed; it draws again.
    void changed();

private:
    void requestPass();
    // Returns whether the watched folder changed.
    bool watchFolder();

    Source m_source;
    std::shared_ptr<LiveWallPhotoScan> m_scan;
    QTimer m_refreshTimer;
    QTimer m_changeDebounce;
    QFileSystemWatcher m_watcher;
    bool m_refreshing = false;
    bool m_loading = false;
    bool m_passRequested = false;
    // Counts folder changes, so that a scan of the old folder is never applied.
    int m_folderSerial = 0;
    QList<LiveWallPhotoRecord> m_photos;
    std::optional<QString> m_heroPath;
    bool m_heroChanged = false;
    QHash<QString, double> m_sizeRatios;
    int m_listVersion = 0;
    std::optional<QSize> m_frameCanvasSize;
    std::optional<QString> m_moderationNotice;
    LiveWallLayoutCache m_layoutCache;
};

} // namespace glimmora
