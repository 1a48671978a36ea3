#include "event/guest_csv_synchronizer.h"

#include "base/background.h"
#include "event/guest_records.h"

#include <QCoro/QCoroSignal>
#include <QGlobalStatic>
#include <QThreadPool>

#include <utility>

namespace glimmora {

namespace {

// Rebuilds get threads of their own: queued behind the photo writes of the disk pool, every
// answer waiting for its CSV would wait for those writes too.
class RebuildThreadPool : public QThreadPool {
public:
    RebuildThreadPool() {
        setMaxThreadCount(2);
        setObjectName(QStringLiteral("guest-csv"));
    }
    ~RebuildThreadPool() override { waitForDone(); }
};

Q_GLOBAL_STATIC(RebuildThreadPool, rebuildPool)

} // namespace

QCoro::Task<bool> GuestCsvSynchronizer::sync(QString eventFolder, QString committedRecord) {
    FolderState& requesting = m_folders[eventFolder];
    const qint64 ticket = ++requesting.requested;
    if (committedRecord.isEmpty()) {
        requesting.fullRebuildWanted = true;
    } else {
        requesting.committedRecords.append(committedRecord);
    }
    while (true) {
        FolderState& state = m_folders[eventFolder];
        if (!state.running) {
            state.running = true;
            // Everything requested so far is on disk already, so this rebuild covers it.
            const qint64 covers = state.requested;
            const bool full = state.fullRebuildWanted;
            const QStringList committed = std::exchange(state.committedRecords, {});
            state.fullRebuildWanted = false;
            bool result = false;
            std::exception_ptr error;
            try {
                auto rebuild = [eventFolder, full, committed] {
                    return full ? GuestRecords::syncGuestDataFromMetadata(eventFolder)
                                : GuestRecords::syncGuestDataAfterCommits(eventFolder, committed);
                };
                result = co_await runInBackground(std::move(rebuild), rebuildPool());
            } catch (...) {
                error = std::current_exception();
            }
            FolderState& done = m_folders[eventFolder];
            done.running = false;
            done.completed = covers;
            done.lastResult = result;
            done.lastError = error;
            emit rebuildFinished(eventFolder);
            if (error) {
                std::rethrow_exception(error);
            }
            co_return result;
        }
        // Wait for the running rebuild; it may have started before this request.
        while (m_folders[eventFolder].running) {
            co_await qCoro(this, &GuestCsvSynchronizer::rebuildFinished);
        }
        const FolderState& after = m_folders[eventFolder];
        if (after.completed >= ticket) {
            if (after.lastError) {
                std::rethrow_exception(after.lastError);
            }
            co_return after.lastResult;
        }
    }
}

} // namespace glimmora
