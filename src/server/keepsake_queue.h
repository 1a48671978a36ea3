#pragma once

#include "event/event_model.h"
#include "event/guest_export_record.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <optional>

namespace glimmora {

// Renders one photo into the event's design as the export does (PNG bytes); blocking and safe on
// any thread. The application passes the export's renderer in.
using DisplayPhotoRender = std::function<QByteArray(
    const EventModel& event, const QString& photoFile, const GuestExportRecord& record)>;

// The guests' keepsakes: the display photo of each stored photo, rendered into the event folder's
// display cache a few at a time on threads of its own, never on the server's thread. The backlog
// holds only names, so a burst of uploads costs no memory until its turn comes. Lives on the
// server's thread.
class KeepsakeQueue : public QObject {
    Q_OBJECT

public:
    // Two renders at a time leave the other cores to uploads and the screens; each holds a
    // decoded photo and the rendered picture.
    static constexpr int defaultRenderThreads = 2;
    // Submissions waiting beyond the renders; later ones are made when their sender asks.
    static constexpr int backlogLimit = 500;

    explicit KeepsakeQueue(QObject* parent = nullptr);
    ~KeepsakeQueue() override;

    // Without a renderer no keepsake is made.
    void setRenderer(DisplayPhotoRender render) { m_render = std::move(render); }
    bool renders() const { return static_cast<bool>(m_render); }
    void setRenderThreadCount(int count);

    // Queues the submission's keepsake; false when there is no renderer or the backlog is full.
    // A submission already queued stays where it is.
    bool enqueue(const QString& eventFolder, const QString& submissionId);
    bool isQueued(const QString& eventFolder, const QString& submissionId) const;

    // The submission's keepsake for the event's design as it is now, when it has been made.
    // Blocking: reads event.json, the record and the design's pictures.
    static std::optional<QString> readyFile(const QString& eventFolder,
                                            const QString& submissionId);
    // Makes the keepsake unless it is there; false when the submission is not stored. Raises
    // what the renderer or the disk raises. Blocking.
    static bool make(const DisplayPhotoRender& render, const QString& eventFolder,
                     const QString& submissionId);

signals:
    // The keepsake was made (or found made), or could not be.
    void finished(const QString& eventFolder, const QString& submissionId, bool made);

private:
    struct Job {
        QString eventFolder;
        QString submissionId;
    };
    static QString keyOf(const QString& eventFolder, const QString& submissionId);
    void startWaiting();
    QCoro::Task<> run(Job job);

    DisplayPhotoRender m_render;
    QThreadPool m_pool;
    std::deque<Job> m_waiting;
    QSet<QString> m_queued;
    int m_running = 0;
};

} // namespace glimmora
