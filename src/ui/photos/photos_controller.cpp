/*
 * Keeps the photo list in step with the folder and saves the operator's moderation, with all disk
 * work sent through runOnDisk. open() reads the moderation file, scans once and starts the timer
 * that calls rescan() from then on. toggleHidden(), approve() and setApprovalRequired() each edit
 * a copy of m_state and pass it to change(), which shows it at once and then writes it. m_state is
 * what the screen shows and m_written what the file was last known to hold. The controller can be
 * destroyed during a co_await, so coroutines that go on to use members check a QPointer first.
 */
#include "ui/photos/photos_controller.h"

#include "base/app_error.h"
#include "base/background.h"
#include "base/file_system.h"
#include "base/signal_wait.h"
#include "event/photo_record.h"
#include "event/photos_folder.h"
#include "ui/photos/photo_list_model.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

namespace glimmora {

PhotosController::PhotosController(QString eventId, QString eventFolder,
                                   ModerationChanged moderationChanged, QObject* parent)
    : QObject(parent), m_eventId(std::move(eventId)), m_eventFolder(std::move(eventFolder)),
      m_moderationChanged(std::move(moderationChanged)), m_model(new PhotoListModel(this)) {
    // Only the interval is set here; open() starts the timer, so no tick can come before the first
    // load is done.
    m_rescan.setInterval(rescanMs);
    connect(&m_rescan, &QTimer::timeout, this, [this] {
        // A scan slower than the interval makes ticks pass unused instead of queueing up behind
        // it.
        if (!m_scanning) {
            QCoro::connect(rescan(), this, [] {});
        }
    });
}

PhotosController::~PhotosController() = default;

// The model gets the moderation before the scan adds any photo, so hidden photos are not first
// listed as shown.
QCoro::Task<> PhotosController::open() {
    const QPointer<PhotosController> self(this);
    const QString folder = m_eventFolder;
    // Named before awaiting: GCC 12 destroys a capturing temporary of a co_await twice.
    auto reading = runOnDisk([folder] { return PhotoModeration::read(folder); });
    PhotoModeration::Loaded loaded = co_await std::move(reading);
    if (!self) {
        co_return;
    }
    m_state = loaded.state;
    m_written = loaded.state;
    m_damagedNotice = loaded.notice;
    m_model->setModeration(m_state);
    if (m_damagedNotice) {
        qDebug().noquote() << "Moderation file unreadable:" << *m_damagedNotice;
    }
    co_await rescan();
    if (!self) {
        co_return;
    }
    // Set only after the first rescan: while it is false, rescan() does not read again a damaged
    // file that was read just before.
    m_loaded = true;
    m_rescan.start();
    emit changed();
}

// Works off the UI thread, so it is static and uses nothing but its arguments. With a and b known
// and a, b and c in the folder, `present` holds all three but only c has its record read, which
// keeps a scan of an unchanged folder cheap.
PhotosController::ScanResult PhotosController::scan(const QString& eventFolder,
                                                    const QSet<QString>& known) {
    ScanResult result;
    QList<std::pair<QString, QString>> fresh;
    // A failure midway discards the names gathered so far as well, so the result is empty and
    // never a partial list.
    try {
        PhotosFolder::forEachFile(PhotosFolder::of(eventFolder), [&](const PhotosFolderFile& file) {
            if (!PhotosFolder::isPhoto(PhotoFileRule::LiveWall, file)) {
                return;
            }
            result.present.insert(file.name);
            if (!known.contains(file.name)) {
                fresh.append({file.name, FileSystem::fromPath(file.entry.path())});
            }
        });
    } catch (const std::exception&) {
        // No folder yet, or one that cannot be listed: no photos to show.
        return {};
    }
    result.added.reserve(fresh.size());
    for (const auto& [name, nativePath] : fresh) {
        PhotoEntry photo;
        photo.fileName = name;
        photo.path = QFileInfo(nativePath).absoluteFilePath();
        // Caught for each photo on its own, so one bad record does not cost the photos after it.
        try {
            if (const std::optional<PhotoRecord> record =
                    PhotoRecord::readFile(PhotosFolder::recordPathFor(photo.path))) {
                photo.guestName = record->guestName;
                photo.guestMessage = record->guestMessage;
                photo.uploadedAt = record->uploadedAt;
            }
        } catch (const std::exception&) {
            // A photo without a readable record is still the guest's photo: shown without texts.
        }
        // Both sources must be on one scale to sort together: a file time of 1,700,000,000,123 ms
        // becomes 1,700,000,000,123,000 µs.
        photo.sortKey = photo.uploadedAt
                            ? photo.uploadedAt->microsecondsSinceEpoch()
                            : QFileInfo(photo.path).lastModified().toMSecsSinceEpoch() * 1000;
        result.added.append(std::move(photo));
    }
    return result;
}

QCoro::Task<> PhotosController::rescan() {
    if (m_scanning) {
        co_return;
    }
    m_scanning = true;
    const QPointer<PhotosController> self(this);
    const QString folder = m_eventFolder;
    // Stays true until the result is used, because m_scanning keeps a second scan from adding the
    // same photos meanwhile.
    const QSet<QString> known = m_model->fileNames();
    auto scanning = runOnDisk([folder, known] { return scan(folder, known); });
    ScanResult result = co_await std::move(scanning);
    if (!self) {
        co_return;
    }
    // A file that could not be read is looked at again: once it can be, the screen shows what
    // it holds and changes are saved again.
    if (m_damagedNotice && m_loaded) {
        auto reading = runOnDisk([folder] { return PhotoModeration::read(folder); });
        PhotoModeration::Loaded loaded = co_await std::move(reading);
        if (!self) {
            co_return;
        }
        if (loaded.readable() && m_damagedNotice && !m_writing) {
            // Both copies take the file's content, so nothing counts as unsaved, and clearing the
            // notice lets change() accept changes again.
            m_state = loaded.state;
            m_written = loaded.state;
            m_damagedNotice.reset();
            m_model->setModeration(m_state);
            emit changed();
        }
    }
    m_scanning = false;
    // Both values are needed after update(), which changes the row count and takes the added list
    // away.
    const int before = m_model->rowCount();
    const bool added = !result.added.isEmpty();
    m_model->update(result.present, std::move(result.added));
    // The count alone would miss a swap: one photo gone and one new leaves 5 rows at 5.
    if (added || m_model->rowCount() != before) {
        emit changed();
    }
}

PhotoStatus PhotosController::status(const QString& fileName) const {
    return m_model->status(fileName);
}

int PhotosController::photoCount() const {
    return m_model->rowCount();
}

// Counts listed rows, not the set's size: with a and b hidden but only a in the folder, the answer
// is 1.
int PhotosController::hiddenCount() const {
    int count = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        count += m_state.hidden.contains(m_model->entry(row).fileName) ? 1 : 0;
    }
    return count;
}

int PhotosController::waitingCount() const {
    if (!m_state.approvalRequired) {
        return 0;
    }
    int count = 0;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        count += m_state.waiting(m_model->entry(row).fileName) ? 1 : 0;
    }
    return count;
}

QString PhotosController::summaryText() const {
    const int photos = photoCount();
    return QStringLiteral("%1 %2 · %3 hidden · %4 waiting")
        .arg(photos)
        .arg(photos == 1 ? QStringLiteral("photo") : QStringLiteral("photos"))
        .arg(hiddenCount())
        .arg(waitingCount());
}

// The name is taken by value because the coroutine may go on after the caller's string is gone.
// approve() does the same.
QCoro::Task<> PhotosController::toggleHidden(QString fileName) {
    if (fileName.isEmpty()) {
        co_return;
    }
    PhotoModerationState next = m_state;
    if (!next.hidden.remove(fileName)) {
        next.hidden.insert(fileName);
    }
    co_await change(std::move(next), fileName);
}

QCoro::Task<> PhotosController::approve(QString fileName) {
    if (fileName.isEmpty() || status(fileName) == PhotoStatus::Shown) {
        co_return;
    }
    PhotoModerationState next = m_state;
    next.hidden.remove(fileName);
    // With approval off, leaving the hidden set is enough to show the photo, so no approval is
    // recorded.
    if (next.approvalRequired) {
        next.approved.insert(fileName);
    }
    co_await change(std::move(next), fileName);
}

QCoro::Task<> PhotosController::setApprovalRequired(bool required) {
    if (required == m_state.approvalRequired) {
        co_return;
    }
    if (!required) {
        PhotoModerationState next = m_state;
        next.approvalRequired = false;
        co_await change(std::move(next), QString());
        co_return;
    }
    // The folder as it is now, not as last scanned: a photo that came a moment ago is there
    // already and does not wait.
    const QPointer<PhotosController> self(this);
    const QString folder = m_eventFolder;
    auto listing = runOnDisk([folder] { return scan(folder, {}).present; });
    const QSet<QString> present = co_await std::move(listing);
    if (!self) {
        co_return;
    }
    // Copied after the wait, so a photo hidden or approved while the folder was being listed is
    // not undone.
    PhotoModerationState next = m_state;
    next.approvalRequired = true;
    next.approved.unite(present);
    // The listing is empty when the folder could not be read; the photos on screen then still
    // count as approved.
    next.approved.unite(m_model->fileNames());
    co_await change(std::move(next), QString());
}

QCoro::Task<> PhotosController::change(PhotoModerationState next, QString changedPhoto) {
    const QPointer<PhotosController> self(this);
    // What the file holds is not known: writing now would lose every decision in it.
    if (m_damagedNotice) {
        emit notice(QStringLiteral("Could not save moderation: the moderation file could not be "
                                   "read, so nothing was changed."));
        co_return;
    }
    m_state = std::move(next);
    m_model->setModeration(m_state, changedPhoto);
    emit changed();
    // One write at a time, each of the state as it is when its turn comes: the file ends as the
    // screen shows.
    while (m_writing) {
        // `changed` is emitted for other reasons too, so m_writing is tested again after each one.
        co_await waitForSignal(this, &PhotosController::changed);
        if (!self) {
            co_return;
        }
    }
    // With hides of b and c waiting behind a write, the first to get its turn writes both, and the
    // second finds nothing left to save. Hiding and showing again in that time also ends here.
    if (m_state == m_written) {
        co_return;
    }
    m_writing = true;
    const QString folder = m_eventFolder;
    // m_state may move on during the write, so m_written must later take this copy and not
    // m_state.
    const PhotoModerationState writing = m_state;
    std::optional<QString> failure;
    try {
        auto write = runOnDisk([folder, writing] { PhotoModeration::write(folder, writing); });
        co_await std::move(write);
    } catch (const std::exception& e) {
        // Kept as text and reported below, once it is known that the controller still exists.
        failure = plainErrorText(e);
    }
    if (!self) {
        co_return;
    }
    m_writing = false;
    if (failure) {
        // Changes made while the failed write ran are taken back too; those waiting for their turn
        // then find nothing to write.
        m_state = m_written;
        m_model->setModeration(m_state);
        emit notice(QStringLiteral("Could not save moderation: %1").arg(*failure));
        emit changed();
        co_return;
    }
    // Set before `changed` goes out, because the waiting changes it wakes compare their state with
    // it.
    m_written = writing;
    emit changed();
    if (m_moderationChanged) {
        m_moderationChanged(m_eventId);
    }
}

} // namespace glimmora
