#pragma once

#include "event/photo_moderation.h"
#include "ui/photos/photo_entry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace glimmora {

class PhotoListModel;

// The photos screen without widgets: the event's photos, newest first, kept up to date while the
// screen is open, and the operator's moderation of them. Every change is written to the event's
// moderation file off the UI thread and, once written, announced so the wall follows at once.
class PhotosController : public QObject {
    Q_OBJECT

public:
    using ModerationChanged = std::function<void(const QString& eventId)>;

    // As often as the wall looks for new photos.
    static constexpr int rescanMs = 1000;

    PhotosController(QString eventId, QString eventFolder, ModerationChanged moderationChanged,
                     QObject* parent = nullptr);
    ~PhotosController() override;

    // Reads the moderation file and the photos, then looks for new photos every rescanMs.
    QCoro::Task<> open();
    // Lists the photos folder once and reads the records of photos not listed yet.
    QCoro::Task<> rescan();

    PhotoListModel* model() const { return m_model; }
    const PhotoModerationState& moderation() const { return m_state; }
    PhotoStatus status(const QString& fileName) const;
    bool approvalRequired() const { return m_state.approvalRequired; }
    // Set when the moderation file could not be read: nothing is shown as hidden, and changes
    // are refused rather than written over what the file holds, until a rescan can read it.
    const std::optional<QString>& damagedNotice() const { return m_damagedNotice; }
    bool isLoaded() const { return m_loaded; }
    int photoCount() const;
    int hiddenCount() const;
    int waitingCount() const;
    // "{n} photos · {h} hidden · {w} waiting".
    QString summaryText() const;

    // Hides a shown or waiting photo; shows a hidden one again (it waits if approval is on and it
    // was never approved).
    QCoro::Task<> toggleHidden(QString fileName);
    // Lets a waiting or hidden photo onto the wall.
    QCoro::Task<> approve(QString fileName);
    // On: every photo there now counts as approved, so only photos that come later wait. Off:
    // the waiting photos go to the wall.
    QCoro::Task<> setApprovalRequired(bool required);

signals:
    // The moderation state or the counts changed.
    void changed();
    void notice(const QString& message);

private:
    struct ScanResult {
        QSet<QString> present;
        QList<PhotoEntry> added;
    };
    static ScanResult scan(const QString& eventFolder, const QSet<QString>& known);
    // Takes `next` at once and writes it; on failure the last written state comes back.
    QCoro::Task<> change(PhotoModerationState next, QString changedPhoto);

    QString m_eventId;
    QString m_eventFolder;
    ModerationChanged m_moderationChanged;
    PhotoListModel* m_model;
    QTimer m_rescan;
    PhotoModerationState m_state;
    PhotoModerationState m_written;
    std::optional<QString> m_damagedNotice;
    bool m_loaded = false;
    bool m_scanning = false;
    bool m_writing = false;
};

} // namespace glimmora
