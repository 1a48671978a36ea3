#include "export/event_export_service.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/background.h"
#include "base/file_system.h"
#include "event/display_photo_cache.h"
#include "event/event_folder_names.h"
#include "event/event_storage.h"
#include "event/photo_moderation.h"
#include "export/display_photo_renderer.h"
#include "export/event_export_plan.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <optional>

namespace glimmora {

namespace {

const QString originalPhotosFolder = QStringLiteral("Original Photos");
const QString displayPhotosFolder = QStringLiteral("Display Photos");

// What the export works out on disk before its first photo.
struct Prepared {
    // Each record's share of the memory budget (nothing for a hidden photo).
    QList<qint64> costs;
    DisplayPhotoRenderer::DesignPictures pictures;
    std::exception_ptr picturesError;
    // Each record's keepsake drawn earlier for this very design, photo and texts, or nothing.
    QStringList cached;
};

struct RenderOutcome {
    QByteArray png;
    std::exception_ptr error;
    // Hidden by the operator: no display photo.
    bool hidden = false;
    // Copied from the guests' keepsakes instead of drawn.
    bool reused = false;
    // Why the photo could not be decoded: no display photo either, and the export goes on.
    std::optional<QString> undrawable;
};

// Clears the exporting flag however the export ends.
class ExportingFlag {
public:
    explicit ExportingFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ExportingFlag() { m_flag = false; }
    ExportingFlag(const ExportingFlag&) = delete;
    ExportingFlag& operator=(const ExportingFlag&) = delete;

private:
    bool& m_flag;
};

// The guest CSV rebuilt, then the records and the photos the operator hid.
QCoro::Task<EventExportPlan> loadPlan(EventModel event) {
    const QString eventFolder = event.eventFolderPath();
    std::optional<QList<GuestExportRecord>> records =
        co_await EventStorage::syncGuestDataForExport(eventFolder, event.collectPhoneNumber());
    if (!records) {
        throw AppError::fileSystem(EventExportService::lockedCsvMessage);
    }
    // Hidden photos get no display photo; their originals and rows stay, so the export still
    // holds everything guests sent. A damaged moderation file hides nothing.
    const auto readModeration = [eventFolder] { return PhotoModeration::read(eventFolder); };
    const PhotoModeration::Loaded moderation = co_await runOnDisk(readModeration);
    if (moderation.notice) {
        qDebug().noquote() << "Export:" << *moderation.notice;
    }
    co_return EventExportPlan(eventFolder, std::move(*records), moderation.state.hidden);
}

// Blocking: the export's folders and CSV, stale display photos removed, the design's pictures
// decoded and each render's cost.
Prepared prepareExport(const QString& eventFolder, const QString& exportFolder,
                       const EventExportPlan& plan, const EventDesign& design) {
    FileSystem::createDirectories(joinPath(exportFolder, originalPhotosFolder));
    FileSystem::createDirectories(joinPath(exportFolder, displayPhotosFolder));
    FileSystem::copyFile(joinPath(eventFolder, EventFolderNames::guestCsv),
                         joinPath(exportFolder, EventFolderNames::guestCsv));
    for (const QString& name : plan.staleDisplayNames()) {
        FileSystem::remove(joinPath(exportFolder, displayPhotosFolder, name));
    }
    Prepared prepared;
    // The frame and mask are the same for every photo: decoded once, shared by the renders.
    // A picture that cannot be decoded fails the first render, as it would alone.
    try {
        prepared.pictures = DisplayPhotoRenderer::decodeDesignPictures(design);
    } catch (...) {
        prepared.picturesError = std::current_exception();
    }
    prepared.costs = plan.renderCosts(design, prepared.pictures.frame);
    // The guests' keepsakes were drawn by the same renderer from the same design, photo and
    // texts; a cache that cannot be read is only slower.
    const DisplayPhotoCache cache(eventFolder);
    std::optional<QByteArray> fingerprint;
    if (!prepared.picturesError) {
        try {
            fingerprint = DisplayPhotoCache::designFingerprint(design);
        } catch (const std::exception& e) {
            qDebug().noquote() << "Export: display cache not used:" << errorText(e);
        }
    }
    for (int index = 0; index < plan.records().size(); ++index) {
        QString cached;
        if (!plan.isHidden(index) && fingerprint) {
            try {
                const GuestExportRecord& record = plan.records().at(index);
                cached = cache
                             .find(cache.keyFor(*fingerprint, record.photoFileName,
                                                record.guestName, record.guestMessage))
                             .value_or(QString());
            } catch (const std::exception&) {
                // The photo cannot be read: its render says why.
            }
        }
        if (!cached.isEmpty()) {
            prepared.costs[index] = QFileInfo(cached).size();
        }
        prepared.cached.append(cached);
    }
    return prepared;
}

QFuture<RenderOutcome> startRender(QThreadPool& pool, const EventModel& event,
                                   const EventExportPlan& plan, int index,
                                   const Prepared& prepared) {
    if (plan.isHidden(index)) {
        RenderOutcome skipped;
        skipped.hidden = true;
        return QtFuture::makeReadyFuture(std::move(skipped));
    }
    return QtConcurrent::run(&pool, [event, file = plan.photoFile(index),
                                     record = plan.records().at(index),
                                     cached = prepared.cached.at(index),
                                     pictures = prepared.pictures, error = prepared.picturesError] {
        RenderOutcome outcome;
        if (!cached.isEmpty()) {
            try {
                outcome.png = FileSystem::readAll(cached);
                outcome.reused = true;
                return outcome;
            } catch (const std::exception&) {
                // Gone since: drawn afresh.
            }
        }
        try {
            // A frame or mask that cannot be decoded fails the export.
            if (error) {
                std::rethrow_exception(error);
            }
            QImage photo;
            try {
                photo = DisplayPhotoRenderer::decodePhoto(file);
            } catch (const std::exception& undecodable) {
                outcome.undrawable = errorText(undecodable);
                return outcome;
            }
            outcome.png = DisplayPhotoRenderer::render(event, std::move(photo), record, pictures);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

// Copies the photo's original, then writes its display photo once the oldest render in flight,
// its own, is done.
QCoro::Task<> exportPhoto(const QString& exportFolder, const EventExportPlan& plan, int index,
                          std::deque<QFuture<RenderOutcome>>& inFlight, EventExportResult& result) {
    const GuestExportRecord& record = plan.records().at(index);
    const QString original = joinPath(exportFolder, originalPhotosFolder, record.photoFileName);
    const auto copyOriginal = [from = plan.photoFile(index), original] {
        FileSystem::copyFile(from, original);
    };
    co_await runInBackground(copyOriginal);

    QFuture<RenderOutcome> rendering = inFlight.front();
    inFlight.pop_front();
    RenderOutcome outcome = co_await rendering;
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    if (outcome.undrawable) {
        qDebug().noquote() << "Display photo not drawn:" << record.photoFileName
                           << *outcome.undrawable;
        result.undrawn.append({record.photoFileName, *outcome.undrawable});
    } else if (!outcome.hidden) {
        ++(outcome.reused ? result.reused : result.rendered);
        const QString display = joinPath(exportFolder, displayPhotosFolder,
                                         EventExportPlan::displayPhotoName(record.photoFileName));
        const auto write = [display, png = std::move(outcome.png)] {
            FileSystem::writeDurably(display, png);
        };
        co_await runInBackground(write);
    }
}

// Renders still running when an export fails are waited for, so nothing outlives it.
QCoro::Task<> drain(std::deque<QFuture<RenderOutcome>>& inFlight) {
    while (!inFlight.empty()) {
        QFuture<RenderOutcome> future = inFlight.front();
        inFlight.pop_front();
        co_await future;
    }
}

} // namespace

const QString EventExportService::lockedCsvMessage = QStringLiteral(
    "guest_data.csv is locked. Close it in Excel or another program, then retry Export Event.");

EventExportService::EventExportService(QObject* parent) : QObject(parent) {
    m_renderPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

EventExportService::~EventExportService() {
    m_renderPool.waitForDone();
}

void EventExportService::setRenderThreadCount(int count) {
    m_renderPool.setMaxThreadCount(std::max(1, count));
}

QCoro::Task<EventExportResult>
EventExportService::exportEvent(QString destination, EventModel event, Progress progress) {
    if (m_exporting) {
        throw AppError::state(QStringLiteral("An export is already running."));
    }
    const ExportingFlag exporting(m_exporting);
    const auto report = [&progress](int done, int total) {
        if (progress) {
            progress(done, total);
        }
    };
    const EventExportPlan plan = co_await loadPlan(event);
    const int total = plan.size();
    report(0, total);

    const QString exportFolder = exportFolderPath(destination, event.eventName());
    // Named before it is awaited (README, Conventions).
    const auto prepare = [eventFolder = event.eventFolderPath(), exportFolder, plan,
                          design = event.design()] {
        return prepareExport(eventFolder, exportFolder, plan, design);
    };
    const Prepared prepared = co_await runInBackground(prepare);
    const QList<qint64>& costs = prepared.costs;

    // Renders run ahead of the writing so that a slow disk does not idle the pool, as many as
    // the memory budget holds (and a few more than the threads, however many those are). A
    // render's share of the budget is given back once its picture is written.
    const int window = 2 * m_renderPool.maxThreadCount() + 2;
    EventExportResult result;
    std::deque<QFuture<RenderOutcome>> inFlight;
    int started = 0;
    qint64 reserved = 0;
    for (int index = 0; index < total; ++index) {
        while (started < total && started < index + window &&
               (reserved == 0 || reserved + costs.at(started) <= m_renderMemoryBudget)) {
            reserved += costs.at(started);
            inFlight.push_back(startRender(m_renderPool, event, plan, started, prepared));
            ++started;
        }
        std::exception_ptr failure;
        try {
            co_await exportPhoto(exportFolder, plan, index, inFlight, result);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await drain(inFlight);
            std::rethrow_exception(failure);
        }
        reserved -= costs.at(index);
        report(index + 1, total);
        // Lets the screen redraw between photos.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    co_return result;
}

QString EventExportResult::undrawnNotice(int namesShown) const {
    const qsizetype count = undrawn.size();
    QStringList names;
    for (qsizetype index = 0; index < count && index < namesShown; ++index) {
        names.append(undrawn.at(index).photoFileName);
    }
    QString notice = QStringLiteral("Export finished, but %1 %2 could not be drawn: %3")
                         .arg(count)
                         .arg(count == 1 ? QStringLiteral("photo") : QStringLiteral("photos"))
                         .arg(names.join(QStringLiteral(", ")));
    if (count > names.size()) {
        notice += QStringLiteral(" and %1 more").arg(count - names.size());
    }
    return notice;
}

QString EventExportService::exportFolderName(const QString& eventName) {
    QString name = eventName.trimmed();
    for (QChar& c : name) {
        if (QStringView(u"<>:\"/\\|?*").contains(c)) {
            c = u'_';
        }
    }
    qsizetype end = name.size();
    while (end > 0 && (name.at(end - 1) == u'.' || name.at(end - 1) == u' ')) {
        --end;
    }
    name.truncate(end);
    return name.isEmpty() ? QStringLiteral("Event") : name;
}

QString EventExportService::exportFolderPath(const QString& destination, const QString& eventName) {
    return joinPath(destination, exportFolderName(eventName) + QStringLiteral(" - Export"));
}

} // namespace glimmora
