#pragma once

#include "event/event_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

namespace glimmora {

// What an export completes with: the photos whose display photo could not be drawn (a guest's
// file that is no picture, or a broken one). Their originals were copied like every other.
struct EventExportResult {
    struct Undrawn {
        QString photoFileName;
        QString error;
    };
    QList<Undrawn> undrawn;
    // Display photos drawn by this export, and those taken from the event's display cache.
    int rendered = 0;
    int reused = 0;

    bool complete() const { return undrawn.isEmpty(); }
    // "Export finished, but 2 photos could not be drawn: a.jpg, b.heic", naming at most
    // `namesShown` photos and counting the rest.
    QString undrawnNotice(int namesShown) const;
};

// Exports an event into a folder of the operator's choosing: the guest CSV brought up to date,
// every guest photo byte for byte, and every photo the operator did not hide rendered into the
// event's design as a PNG.
// Photos render a few at a time on a pool of their own (as many as the memory budget allows),
// while files are written and progress is reported strictly in record order on the calling
// thread. Keep the service alive until its
// export completes.
class EventExportService : public QObject {
    Q_OBJECT

public:
    // Photos done so far and in total: once with 0 before any copying, then after each photo.
    using Progress = std::function<void(int done, int total)>;

    explicit EventExportService(QObject* parent = nullptr);
    ~EventExportService() override;

    // ("export" is a C++ keyword.) Raises a state error while another export of this service
    // runs; stops at the first failure, leaving what was written. A photo that cannot be decoded
    // is no failure: its original is copied, it gets no display photo, and the result names it.
    QCoro::Task<EventExportResult> exportEvent(QString destination, EventModel event,
                                               Progress progress);
    bool isExporting() const { return m_exporting; }

    // Threads that render photos; the cores by default. However many there are, the renders in
    // flight together stay within the memory budget.
    void setRenderThreadCount(int count);
    // Bytes that the renders in flight may hold together, by a cautious estimate of each; one
    // render always runs, however large.
    void setRenderMemoryBudget(qint64 bytes) { m_renderMemoryBudget = bytes; }
    static constexpr qint64 defaultRenderMemoryBudget = qint64(640) * 1024 * 1024;

    // The event name made safe as the export's folder name; "Event" when nothing is left. Its own
    // rule, not the event folder's (EventFiles::sanitizeFolderName): runs of blanks stay.
    static QString exportFolderName(const QString& eventName);
    static QString exportFolderPath(const QString& destination, const QString& eventName);

    static const QString lockedCsvMessage;

private:
    QThreadPool m_renderPool;
    qint64 m_renderMemoryBudget = defaultRenderMemoryBudget;
    bool m_exporting = false;
};

} // namespace glimmora
