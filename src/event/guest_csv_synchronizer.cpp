#include "event/guest_csv_synchronizer.h"

#include "base/app_error.h"
#include "base/background.h"
#include "event/guest_records.h"

#include <QDebug>
#include <QGlobalStatic>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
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

GuestCsvSynchronizer::GuestCsvSynchronizer(QObject* parent, int firstRetryMs)
    : QObject(parent), m_firstRetryMs(firstRetryMs) {}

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
    const QPointer<GuestCsvSynchronizer> self(this);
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
            if (!error && !result && self) {
                // The rows stay in the records: a later rebuild brings every one back.
                scheduleRetry(eventFolder, state);
            } else if (result) {
                state->retryDelayMs = 0;
            }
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

void GuestCsvSynchronizer::scheduleRetry(const QString& eventFolder,
                                         const std::shared_ptr<FolderState>& state) {
    if (state->retryScheduled) {
        return;
    }
    state->retryScheduled = true;
    state->retryDelayMs = state->retryDelayMs == 0
                              ? m_firstRetryMs
                              : std::min(state->retryDelayMs * 2, longestRetryMs);
    QTimer::singleShot(state->retryDelayMs, this, [this, eventFolder, state] {
        state->retryScheduled = false;
        QCoro::connect(retry(eventFolder, state), this, [] {});
    });
}

QCoro::Task<> GuestCsvSynchronizer::retry(QString eventFolder, std::shared_ptr<FolderState> state) {
    try {
        co_await sync(eventFolder, state->collectPhoneNumber);
    } catch (const std::exception& e) {
        // A folder moved away or a foreign header: the next request tries again.
        qDebug().noquote() << "Guest CSV synchronization deferred:" << errorText(e);
    }
}

} // namespace glimmora
