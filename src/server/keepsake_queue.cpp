/*
 * Makes display photos of stored submissions on a private thread pool and keeps them in the event
 * folder's cache. enqueue() admits a submission and startWaiting() passes jobs to run(), which
 * awaits make() on the pool, then frees the slot, reports the result and starts the next job. The
 * backlog, the set of queued keys and the running count are changed only on the queue's own
 * thread, so they need no lock. make() and readyFile() use no members and work out the cache key
 * from the files on disk.
 */
#include "server/keepsake_queue.h"

#include "base/app_error.h"
#include "event/display_photo_cache.h"
#include "event/event_files.h"
#include "event/photo_record.h"
#include "event/photo_submission.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace glimmora {

namespace {

struct Submission {
    EventModel event;
    PhotoRecord record;
    QString photoFile;
    DisplayPhotoCache::Key key;
};

// Nothing when the submission is not stored whole.
std::optional<Submission> readSubmission(const QString& eventFolder, const QString& submissionId) {
    const PhotoSubmission files(eventFolder, submissionId);
    if (!files.complete()) {
        return std::nullopt;
    }
    const std::optional<PhotoRecord> record = PhotoRecord::readFile(files.recordFile());
    if (!record || !record->isComplete()) {
        return std::nullopt;
    }
    Submission submission{EventFiles::loadEvent(eventFolder), *record, files.photoFile(), {}};
    const DisplayPhotoCache cache(eventFolder);
    // The key covers the design as well as the photo and the guest's texts, so a changed design no
    // longer finds the picture made for the old one.
    submission.key = cache.keyFor(DisplayPhotoCache::designFingerprint(submission.event.design()),
                                  record->photoFileName, record->guestName, record->guestMessage);
    return submission;
}

} // namespace

KeepsakeQueue::KeepsakeQueue(QObject* parent) : QObject(parent) {
    m_pool.setMaxThreadCount(defaultRenderThreads);
}

KeepsakeQueue::~KeepsakeQueue() {
    // Renders already on the pool run to their end here; the jobs still waiting are dropped.
    m_waiting.clear();
    m_pool.waitForDone();
}

void KeepsakeQueue::setRenderThreadCount(int count) {
    // Zero or less becomes 1, as startWaiting() would never start a job with no threads.
    m_pool.setMaxThreadCount(std::max(1, count));
}

QString KeepsakeQueue::keyOf(const QString& eventFolder, const QString& submissionId) {
    // Without the separator, folder "a" with id "bc" and folder "ab" with id "c" would share a
    // key.
    return eventFolder + u'\n' + submissionId;
}

bool KeepsakeQueue::enqueue(const QString& eventFolder, const QString& submissionId) {
    if (!m_render) {
        return false;
    }
    const QString key = keyOf(eventFolder, submissionId);
    if (m_queued.contains(key)) {
        return true;
    }
    // Running jobs have left m_waiting and do not count: with 2 renders going, 502 submissions can
    // be queued in all.
    if (static_cast<int>(m_waiting.size()) >= backlogLimit) {
        return false;
    }
    m_queued.insert(key);
    m_waiting.push_back({eventFolder, submissionId});
    startWaiting();
    return true;
}

bool KeepsakeQueue::isQueued(const QString& eventFolder, const QString& submissionId) const {
    return m_queued.contains(keyOf(eventFolder, submissionId));
}

void KeepsakeQueue::startWaiting() {
    while (m_running < m_pool.maxThreadCount() && !m_waiting.empty()) {
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        ++m_running;
        run(std::move(job));
    }
}

QCoro::Task<> KeepsakeQueue::run(Job job) {
    // The job works on copies and does not touch the queue. An exception that got out would be
    // raised again at the co_await and skip the bookkeeping below, leaving the slot taken.
    QFuture<bool> future = QtConcurrent::run(
        &m_pool, [render = m_render, folder = job.eventFolder, submissionId = job.submissionId] {
            try {
                return make(render, folder, submissionId);
            } catch (const std::exception& e) {
                qDebug().noquote() << "Keepsake not made:" << submissionId << errorText(e);
            }
            return false;
        });
    QPointer<KeepsakeQueue> self(this);
    const bool made = co_await future;
    if (!self) {
        co_return;
    }
    --m_running;
    // The key goes before the signal, so a slot that answers finished() may queue the same
    // submission again.
    m_queued.remove(keyOf(job.eventFolder, job.submissionId));
    emit finished(job.eventFolder, job.submissionId, made);
    startWaiting();
}

std::optional<QString> KeepsakeQueue::readyFile(const QString& eventFolder,
                                                const QString& submissionId) {
    const std::optional<Submission> submission = readSubmission(eventFolder, submissionId);
    if (!submission) {
        return std::nullopt;
    }
    return DisplayPhotoCache(eventFolder).find(submission->key);
}

bool KeepsakeQueue::make(const DisplayPhotoRender& render, const QString& eventFolder,
                         const QString& submissionId) {
    const std::optional<Submission> submission = readSubmission(eventFolder, submissionId);
    if (!submission) {
        return false;
    }
    const DisplayPhotoCache cache(eventFolder);
    if (cache.find(submission->key)) {
        return true;
    }
    const QByteArray png =
        render(submission->event, submission->photoFile, GuestExportRecord::of(submission->record));
    cache.store(submission->key, png);
    return true;
}

} // namespace glimmora
