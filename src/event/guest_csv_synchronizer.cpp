#include "event/guest_csv_synchronizer.h"

#include "base/background.h"
#include "event/guest_records.h"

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

std::shared_ptr<GuestCsvSynchronizer::FolderState>
GuestCsvSynchronizer::folder(const QString& eventFolder) {
    std::shared_ptr<FolderState>& state = m_folders[eventFolder];
    if (!state) {
        state = std::make_shared<FolderState>(this);
    }
    return state;
}

QCoro::Task<bool> GuestCsvSynchronizer::sync(QString eventFolder, bool collectPhoneNumber,
                                             QString committedRecord) {
    // Held by this request: a rebuild that ends after the synchronizer is gone touches no
    // freed state.
    const std::shared_ptr<FolderState> state = folder(eventFolder);
    const qint64 ticket = ++state->requested;
    state->collectPhoneNumber = collectPhoneNumber;
    if (committedRecord.isEmpty()) {
        state->fullRebuildWanted = true;
    } else {
        state->committedRecords.append(committedRecord);
    }
    while (true) {
        if (!state->running) {
            state->running = true;
            // Everything requested so far is on disk already, so this rebuild covers it.
            const qint64 covers = state->requested;
            const bool full = state->fullRebuildWanted;
            const bool phone = state->collectPhoneNumber;
            const QStringList committed = std::exchange(state->committedRecords, {});
            state->fullRebuildWanted = false;
            bool result = false;
            std::exception_ptr error;
            try {
                auto rebuild = [eventFolder, full, phone, committed] {
                    return full ? GuestRecords::syncGuestDataFromMetadata(eventFolder, phone,
                                                                          committed)
                                : GuestRecords::syncGuestDataAfterCommits(eventFolder, phone,
                                                                          committed);
                };
                result = co_await runInBackground(std::move(rebuild), rebuildPool());
            } catch (...) {
                error = std::current_exception();
            }
            state->running = false;
            state->completed = covers;
            state->lastResult = result;
            state->lastError = error;
            state->waiters.releaseAll();
            if (error) {
                std::rethrow_exception(error);
            }
            co_return result;
        }
        // Wait for the running rebuild; it may have started before this request.
        co_await state->waiters.wait();
        if (state->completed >= ticket) {
            if (state->lastError) {
                std::rethrow_exception(state->lastError);
            }
            co_return state->lastResult;
        }
    }
}

} // namespace glimmora
