#include "export/event_export_service.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/background.h"
#include "base/file_system.h"
#include "design/design_geometry.h"
#include "design/display_layout.h"
#include "event/display_photo_cache.h"
#include "event/event_folder_names.h"
#include "event/event_storage.h"
#include "event/photo_moderation.h"
#include "export/display_photo_renderer.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <optional>

namespace glimmora {

namespace {

const QString originalPhotosFolder = QStringLiteral("Original Photos");
const QString displayPhotosFolder = QStringLiteral("Display Photos");

// What the export works out before its first photo.
struct Prepared {
    // Each record's share of the memory budget (nothing for a hidden photo).
    QList<qint64> costs;
    // Each record's picture in the display cache for this design, or empty: copied, not drawn.
    QStringList cached;
    DisplayPhotoRenderer::DesignPictures pictures;
    std::exception_ptr picturesError;
};

struct RenderOutcome {
    QByteArray png;
    bool reused = false;
    std::exception_ptr error;
    // Hidden by the operator: no display photo.
    bool hidden = false;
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

void prepareExportFolder(const QString& eventFolder, const QString& exportFolder) {
    FileSystem::createDirectories(joinPath(exportFolder, originalPhotosFolder));
    FileSystem::createDirectories(joinPath(exportFolder, displayPhotosFolder));
    FileSystem::copyFile(joinPath(eventFolder, EventFolderNames::guestCsv),
                         joinPath(exportFolder, EventFolderNames::guestCsv));
}

// A cautious estimate of the bytes one render holds at its peak: the photo's file read whole and
// decoded at full size (the decoder may reduce a large JPEG, never enlarge), plus what every
// render of the design holds (designRenderCost). A picture whose size cannot be read counts as
// a 16-megapixel one; its render fails anyway when it cannot decode.
constexpr qint64 bytesPerPixel = 4;

qint64 pixelsOf(const QSize& size) {
    constexpr qint64 unknownPixels = qint64(16) * 1000 * 1000;
    return size.isValid() ? qint64(size.width()) * size.height() : unknownPixels;
}

qint64 photoRenderCost(const QString& photoFile) {
    return QFileInfo(photoFile).size() + bytesPerPixel * pixelsOf(QImageReader(photoFile).size());
}

// The frame (counted in each render though they share it), the shaped photo's two square layers,
// and the output picture four times over (the picture, the encoder's filtered rows, its compressed
// stream and the PNG bytes). `frame` is the decoded frame, null without one.
qint64 designRenderCost(const EventDesign& design, const QImage& frame) {
    const DisplayLayout layout = DisplayLayout::compute(
        design, frame.isNull() ? std::nullopt : std::optional<QSize>(frame.size()));
    const qint64 square = static_cast<qint64>(std::ceil(design::referenceShapeSize));
    return bytesPerPixel * ((frame.isNull() ? 0 : pixelsOf(frame.size())) + 2 * square * square +
                            4 * pixelsOf(layout.outputPixels));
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
    const QString eventFolder = event.eventFolderPath();

    const bool synced =
        co_await EventStorage::syncGuestDataFromMetadata(eventFolder, event.collectPhoneNumber());
    if (!synced) {
        throw AppError::fileSystem(lockedCsvMessage);
    }
    const QList<GuestExportRecord> records =
        co_await EventStorage::loadGuestExportRecords(eventFolder);
    // Hidden photos get no display photo; their originals and rows stay, so the export still
    // holds everything guests sent. A damaged moderation file hides nothing.
    const auto readModeration = [eventFolder] { return PhotoModeration::read(eventFolder); };
    const PhotoModeration::Loaded moderation = co_await runOnDisk(readModeration);
    if (moderation.notice) {
        qDebug().noquote() << "Export:" << *moderation.notice;
    }
    const QSet<QString>& hidden = moderation.state.hidden;
    const int total = static_cast<int>(records.size());
    report(0, total);

    const QString exportFolder = exportFolderPath(destination, event.eventName());
    // Lambdas are named before they are awaited (GCC 12 destroys such temporaries twice).
    // A display photo left by an earlier export of a photo hidden since goes, unless a shown
    // photo writes the same name.
    QSet<QString> displayNames;
    QSet<QString> hiddenDisplayNames;
    for (const GuestExportRecord& record : records) {
        const QString name = displayPhotoBaseName(record.photoFileName) + QStringLiteral(".png");
        (hidden.contains(record.photoFileName) ? hiddenDisplayNames : displayNames).insert(name);
    }
    hiddenDisplayNames.subtract(displayNames);
    const auto photoPath = [&](int index) {
        return joinPath(eventFolder, EventFolderNames::photosFolder,
                        records.at(index).photoFileName);
    };
    QStringList shownFiles;
    for (int index = 0; index < total; ++index) {
        shownFiles.append(hidden.contains(records.at(index).photoFileName) ? QString()
                                                                           : photoPath(index));
    }
    const auto prepare = [eventFolder, exportFolder, stale = std::move(hiddenDisplayNames),
                          shownFiles, records, design = event.design()] {
        prepareExportFolder(eventFolder, exportFolder);
        for (const QString& name : stale) {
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
        const qint64 designCost = designRenderCost(design, prepared.pictures.frame);
        // The guests' keepsakes were drawn by the same renderer from the same design, photo
        // and texts; a cache that cannot be read is only slower.
        const DisplayPhotoCache cache(eventFolder);
        std::optional<QByteArray> fingerprint;
        if (!prepared.picturesError) {
            try {
                fingerprint = DisplayPhotoCache::designFingerprint(design);
            } catch (const std::exception& e) {
                qDebug().noquote() << "Export: display cache not used:" << errorText(e);
            }
        }
        for (qsizetype index = 0; index < shownFiles.size(); ++index) {
            const QString& file = shownFiles.at(index);
            QString cached;
            if (!file.isEmpty() && fingerprint) {
                try {
                    const GuestExportRecord& record = records.at(index);
                    cached = cache
                                 .find(cache.keyFor(*fingerprint, record.photoFileName,
                                                    record.guestName, record.guestMessage))
                                 .value_or(QString());
                } catch (const std::exception&) {
                    // The photo cannot be read: its render says why.
                }
            }
            prepared.cached.append(cached);
            prepared.costs.append(file.isEmpty()      ? 0
                                  : !cached.isEmpty() ? QFileInfo(cached).size()
                                                      : designCost + photoRenderCost(file));
        }
        return prepared;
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
            if (hidden.contains(records.at(started).photoFileName)) {
                RenderOutcome skipped;
                skipped.hidden = true;
                inFlight.push_back(QtFuture::makeReadyFuture(std::move(skipped)));
                ++started;
                continue;
            }
            inFlight.push_back(QtConcurrent::run(
                &m_renderPool, [event, file = photoPath(started), record = records.at(started),
                                cached = prepared.cached.at(started), pictures = prepared.pictures,
                                error = prepared.picturesError] {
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
                        outcome.png =
                            DisplayPhotoRenderer::render(event, std::move(photo), record, pictures);
                    } catch (...) {
                        outcome.error = std::current_exception();
                    }
                    return outcome;
                }));
            ++started;
        }
        const GuestExportRecord& record = records.at(index);
        std::exception_ptr failure;
        try {
            const QString original =
                joinPath(exportFolder, originalPhotosFolder, record.photoFileName);
            const auto copyOriginal = [from = photoPath(index), original] {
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
                qDebug().noquote()
                    << "Display photo not drawn:" << record.photoFileName << *outcome.undrawable;
                result.undrawn.append({record.photoFileName, *outcome.undrawable});
            } else if (!outcome.hidden) {
                ++(outcome.reused ? result.reused : result.rendered);
                const QString display =
                    joinPath(exportFolder, displayPhotosFolder,
                             displayPhotoBaseName(record.photoFileName) + QStringLiteral(".png"));
                const auto write = [display, png = std::move(outcome.png)] {
                    FileSystem::writeDurably(display, png);
                };
                co_await runInBackground(write);
            }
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

QString EventExportService::displayPhotoBaseName(const QString& photoFileName) {
    const qsizetype dot = photoFileName.lastIndexOf(u'.');
    // A name that is all extension (".jpg") is kept whole rather than becoming a hidden ".png".
    if (dot <= 0 || dot == photoFileName.size() - 1) {
        return photoFileName;
    }
    return photoFileName.left(dot);
}

} // namespace glimmora
