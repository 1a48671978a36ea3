#pragma once

#include "base/coroutine_wait_list.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

namespace glimmora {

// Brings an event's guest CSV up to date for many uploads at once: one rebuild serves every
// request made before it started, and at most one rebuild per folder runs at a time. Lives on
// the server's thread; the rebuild itself runs on the thread pool. A CSV that could not be
// written (a spreadsheet program holding it) is rebuilt again later, until a write succeeds.
class GuestCsvSynchronizer : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultFirstRetryMs = 2000;
    static constexpr int longestRetryMs = 30000;

    // A failed write is tried again after `firstRetryMs`, then at doubling pauses.
    explicit GuestCsvSynchronizer(QObject* parent = nullptr,
                                  int firstRetryMs = defaultFirstRetryMs);

    // True when a CSV that includes every record present when this call was made has been
    // written; false when the CSV could not be written. Raises what the rebuild raised.
    // `committedRecord` names a record file this process has just written: rebuilds serving
    // only such calls skip listing the folder again (see GuestRecords). `collectPhoneNumber` is
    // the event's setting as the caller holds it; a rebuild follows the latest request's.
    QCoro::Task<bool> sync(QString eventFolder, bool collectPhoneNumber,
                           QString committedRecord = QString());

private:
    struct FolderState {
        explicit FolderState(QObject* context) : waiters(context) {}
        // Requests waiting for the running rebuild to end; each is resumed once, by it.
        CoroutineWaitList waiters;
        qint64 requested = 0;
        qint64 completed = 0;
        bool running = false;
        QStringList committedRecords;
        bool fullRebuildWanted = false;
        bool collectPhoneNumber = false;
        bool lastResult = false;
        std::exception_ptr lastError;
        bool retryScheduled = false;
        int retryDelayMs = 0;
    };
    std::shared_ptr<FolderState> folder(const QString& eventFolder);
    void scheduleRetry(const QString& eventFolder, const std::shared_ptr<FolderState>& state);
    QCoro::Task<> retry(QString eventFolder, std::shared_ptr<FolderState> state);

    QHash<QString, std::shared_ptr<FolderState>> m_folders;
    int m_firstRetryMs;
};

} // namespace glimmora
