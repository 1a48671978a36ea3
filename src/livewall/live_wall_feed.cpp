/*
 * Keeps the wall's photo list in step with the event folder. The refresh timer, the folder
 * watcher, a new source and a moderation change all lead to loadPhotos(), which lets one scan run
 * at a time and goes round again when another pass was asked for meanwhile. The scan works on
 * copies away from the feed; back on the feed's thread its result is dropped if the folder was
 * switched, and otherwise goes to applyPhotos() when the list differs. That derives the hero and
 * the size ratios and emits changed().
 */
#include "livewall/live_wall_feed.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/background.h"
#include "design/design_image_size.h"
#include "event/photo_moderation.h"
#include "livewall/live_wall_layout_policy.h"
#include "livewall/live_wall_photo_scan.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QSet>

#include <exception>

namespace glimmora {

namespace {

// An empty path counts as no frame, just like an unset one.
bool hasFrame(const std::optional<QString>& framePath) {
    return framePath && !framePath->isEmpty();
}

// Unset photos mean that the scan learned nothing and the shown list stays; an empty list is a
// real result and clears the wall.
struct ScanOutcome {
    std::optional<QList<LiveWallPhotoRecord>> photos;
    std::optional<QString> moderationNotice;
};

} // namespace

LiveWallFeed::LiveWallFeed(QObject* parent, int refreshIntervalMs)
    : QObject(parent), m_scan(std::make_shared<LiveWallPhotoScan>()) {
    m_refreshTimer.setInterval(refreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        // A tick during a scan is dropped, not noted as a further pass. Otherwise a scan slower
        // than the interval would be followed by the next one without a pause.
        if (!m_loading) {
            QCoro::connect(loadPhotos(), this, [] {});
        }
    });
    m_changeDebounce.setSingleShot(true);
    m_changeDebounce.setInterval(changeDebounceMs);
    connect(&m_changeDebounce, &QTimer::timeout, this, &LiveWallFeed::requestPass);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // Not restarted by later changes: a steady stream of uploads must not hold scans off.
        if (m_refreshing && !m_changeDebounce.isActive()) {
            m_changeDebounce.start();
        }
    });
}

LiveWallFeed::~LiveWallFeed() = default;

void LiveWallFeed::start(Source source) {
    // Compared before m_source is overwritten. The new serial makes a scan still running on the
    // old folder discard its result.
    if (!samePath(source.eventFolderPath, m_source.eventFolderPath)) {
        ++m_folderSerial;
    }
    m_source = std::move(source);
    // Must be set before watchFolder(), which does nothing while the feed is not refreshing.
    m_refreshing = true;
    QCoro::connect(loadFrameCanvasSize(), this, [] {});
    QCoro::connect(loadPhotos(), this, [] {});
    m_refreshTimer.start();
    watchFolder();
}

void LiveWallFeed::setSource(Source source) {
    const bool frameChanged = source.framePath != m_source.framePath;
    const bool eventChanged = source.eventId != m_source.eventId ||
                              !samePath(source.eventFolderPath, m_source.eventFolderPath);
    if (!samePath(source.eventFolderPath, m_source.eventFolderPath)) {
        ++m_folderSerial;
    }
    m_source = std::move(source);
    // The old frame's size is dropped at once, so the wall is not laid out with it while the new
    // frame is being read.
    if (frameChanged && m_frameCanvasSize) {
        m_frameCanvasSize.reset();
        emit changed();
    }
    if (!m_refreshing) {
        return;
    }
    if (frameChanged) {
        QCoro::connect(loadFrameCanvasSize(), this, [] {});
    }
    if (eventChanged) {
        // Watching starts before the scan, so a change made while the scan runs is noticed.
        watchFolder();
        requestPass();
    }
}

void LiveWallFeed::stopRefreshing() {
    m_refreshing = false;
    m_refreshTimer.stop();
    m_changeDebounce.stop();
    // A scan under way still applies its list, but its loop then ends.
    m_passRequested = false;
    const QStringList watched = m_watcher.directories();
    // removePaths() warns when it is given an empty list.
    if (!watched.isEmpty()) {
        m_watcher.removePaths(watched);
    }
}

void LiveWallFeed::moderationChanged() {
    if (m_refreshing) {
        requestPass();
    }
}

void LiveWallFeed::requestPass() {
    // The running loadPhotos() checks this flag at the end of its pass; several requests during
    // one scan merge into a single further pass.
    if (m_loading) {
        m_passRequested = true;
        return;
    }
    QCoro::connect(loadPhotos(), this, [] {});
}

bool LiveWallFeed::watchFolder() {
    // A scan that ends after stopRefreshing() also comes through here and must not put the watch
    // back.
    if (!m_refreshing) {
        return false;
    }
    // The Photos folder once it exists; until then its parent, to see it appear.
    QString wanted;
    if (!m_source.eventFolderPath.isEmpty()) {
        const QString photos = joinPath(m_source.eventFolderPath, QStringLiteral("Photos"));
        if (QFileInfo(photos).isDir()) {
            wanted = photos;
        } else if (QFileInfo(m_source.eventFolderPath).isDir()) {
            wanted = m_source.eventFolderPath;
        }
    }
    const QStringList watched = m_watcher.directories();
    // The watcher drops a directory that is deleted. Its list is then empty, this test fails, and
    // the folder is watched again once it is back.
    if (watched.size() == 1 && watched.first() == wanted) {
        return false;
    }
    if (watched.isEmpty() && wanted.isEmpty()) {
        return false;
    }
    if (!watched.isEmpty()) {
        m_watcher.removePaths(watched);
    }
    if (!wanted.isEmpty()) {
        m_watcher.addPath(wanted);
    }
    return true;
}

QCoro::Task<> LiveWallFeed::loadPhotos() {
    if (m_loading) {
        co_return;
    }
    m_loading = true;
    // The feed may be destroyed while the scan is awaited, so no member may be touched after the
    // wait until this pointer has been checked.
    const QPointer<LiveWallFeed> alive(this);
    do {
        // Cleared before the folder is read: a request that arrives during the scan sets it again
        // and is not lost.
        m_passRequested = false;
        const int serial = m_folderSerial;
        std::optional<QList<LiveWallPhotoRecord>> found;
        try {
            // Named before it is awaited (see runInBackground).
            auto scan = [scan = m_scan, folder = m_source.eventFolderPath] {
                ScanOutcome outcome;
                PhotoModerationState moderation;
                // Without a folder no moderation is read, and the scan gets the default state.
                if (!folder.isEmpty()) {
                    PhotoModeration::Loaded loaded = PhotoModeration::read(folder);
                    // Not knowing what is hidden, the wall shows nothing new: it keeps what it
                    // shows until the file can be read.
                    if (!loaded.readable()) {
                        outcome.moderationNotice = std::move(loaded.notice);
                        return outcome;
                    }
                    moderation = std::move(loaded.state);
                }
                outcome.photos = scan->scan(folder, moderation);
                return outcome;
            };
            ScanOutcome outcome = co_await runOnDisk(std::move(scan));
            if (!alive) {
                co_return;
            }
            // Told once per damage, not once a second.
            if (outcome.moderationNotice && outcome.moderationNotice != m_moderationNotice) {
                qWarning().noquote() << "Live Wall moderation:" << *outcome.moderationNotice;
            }
            // Also stored when there is no notice, so damage that returns after a good read is
            // logged again.
            m_moderationNotice = std::move(outcome.moderationNotice);
            found = std::move(outcome.photos);
        } catch (const std::exception&) {
            // Not shown; the next scan tries again.
        }
        // Checked again because a failed scan arrives here through the catch, past the first
        // check.
        if (!alive) {
            co_return;
        }
        // What changed before the new folder was watched is seen by one more scan.
        if (watchFolder()) {
            m_passRequested = true;
        }
        if (serial != m_folderSerial) {
            m_passRequested = true;
            // In a do-while loop this jumps to the condition, not to the top: once refreshing has
            // stopped, the loop ends and the old folder's list is simply dropped.
            continue;
        }
        if (found && !samePhotos(*found, m_photos)) {
            applyPhotos(std::move(*found));
        }
    } while (m_passRequested && m_refreshing);
    m_loading = false;
}

QCoro::Task<> LiveWallFeed::loadFrameCanvasSize() {
    const std::optional<QString> framePath = m_source.framePath;
    if (!hasFrame(framePath)) {
        if (m_frameCanvasSize) {
            m_frameCanvasSize.reset();
            emit changed();
        }
        co_return;
    }
    const QPointer<LiveWallFeed> alive(this);
    try {
        const QSize size = co_await readDesignImageSize(*framePath);
        // A reading for a frame that was replaced meanwhile is of no use.
        if (alive && m_source.framePath == framePath) {
            m_frameCanvasSize = size;
            emit changed();
        }
    } catch (const std::exception& e) {
        if (alive && m_source.framePath == framePath) {
            qDebug().noquote() << "Unable to read Live Wall frame size:" << errorText(e);
        }
    }
}

void LiveWallFeed::relayoutNonHeroPhotos() {
    m_layoutCache.relayout();
    // With no hero change and no ratios there is nothing left to animate from. The list version
    // stays, so scales keyed by it do not run again.
    m_heroChanged = false;
    m_sizeRatios.clear();
    emit changed();
}

// Going from [A, B] to [C, A, B] makes C the hero with heroChanged true, and gives A and B ratios
// for their moves 0 to 1 and 1 to 2. C was not there before and gets none. If the first photo
// stays the same, heroPath is unset.
void LiveWallFeed::applyPhotos(QList<LiveWallPhotoRecord> photos) {
    if (photos.isEmpty()) {
        m_heroPath.reset();
    } else if (m_photos.isEmpty() || photos.first().path != m_photos.first().path) {
        m_heroPath = photos.first().path;
    } else {
        m_heroPath.reset();
    }
    // m_photos is still the old list here. The first photos on an empty wall set a hero path but
    // do not count as a hero change.
    m_heroChanged = m_heroPath.has_value() && !m_photos.isEmpty();
    m_sizeRatios.clear();
    QHash<QString, qsizetype> oldIndexes;
    for (qsizetype i = 0; i < m_photos.size(); ++i) {
        oldIndexes.insert(m_photos.at(i).path, i);
    }
    QSet<QString> paths;
    for (qsizetype i = 0; i < photos.size(); ++i) {
        const QString& path = photos.at(i).path;
        paths.insert(path);
        const auto old = oldIndexes.constFind(path);
        if (old != oldIndexes.constEnd()) {
            m_sizeRatios.insert(path, LiveWallLayoutPolicy::basePhotoSize(int(*old)) /
                                          LiveWallLayoutPolicy::basePhotoSize(int(i)));
        }
    }
    // Replaced only now, since the hero test and the old indexes above need the previous list.
    m_photos = std::move(photos);
    m_layoutCache.retainPaths(paths);
    ++m_listVersion;
    emit changed();
}

// Order counts: the same paths in another sequence are a different list.
bool LiveWallFeed::samePhotos(const QList<LiveWallPhotoRecord>& a,
                              const QList<LiveWallPhotoRecord>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).path != b.at(i).path) {
            return false;
        }
    }
    return true;
}

} // namespace glimmora
