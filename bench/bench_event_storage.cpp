// Cost of rebuilding the guest CSV and of listing events, at growing counts.
// Usage: bench_event_storage [counts...]   (default: 100 1000 10000)

#include "base/app_paths.h"
#include "bench_support.h"
#include "event/event_files.h"
#include "event/guest_records.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace glimmora;
using glimmora::bench::medianMs;

namespace {

// Ends the whole program on an open error or a short write, since timings over incomplete data
// would mean nothing.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// The events share one creation time, while the id grows by one and updatedAt by one second per
// index: event 3 was updated at 09:00:03. No two are equal in either.
EventModel eventIn(const QString& folder, int index) {
    const DateTime created = DateTime::local(QDate(2026, 3, 1), QTime(9, 0));
    return EventModel(EventModel::Fields{
        .eventId = QString::number(1772668800000000LL + index),
        .eventName = QStringLiteral("Event %1").arg(index),
        .clientName = QStringLiteral("Client"),
        .eventDate = created,
        .eventFolderPath = folder,
        .createdAt = created,
        .updatedAt = DateTime::fromMicrosecondsSinceEpoch(
            created.microsecondsSinceEpoch() + qint64(index) * 1000000, false),
    });
}

// Builds a real event folder, then times the sync on it. Preparing the files is not part of the
// measured time.
void benchSync(int records) {
    QTemporaryDir dir;
    const NewEvent request{.eventName = QStringLiteral("Bench"), .saveLocation = dir.path()};
    const QString folder = EventFiles::createEvent(request).eventFolderPath();
    const QString photos = joinPath(folder, QStringLiteral("Photos"));
    for (int i = 0; i < records; ++i) {
        const QString id = QStringLiteral("sub%1").arg(i, 6, 10, QLatin1Char('0'));
        // The upload time moves one second per record and repeats after an hour: record 3,700 gets
        // minute 1 and second 40, so 10:01:40.
        const QByteArray record =
            QStringLiteral(R"({"eventId":"1","submissionId":"%1","photoFileName":"photo_%1.jpg",)"
                           R"("guestName":"Guest %2","guestMessage":"Congratulations, both!",)"
                           R"("deviceId":"d1","uploadedAt":"2026-03-07T10:%3:%4.123Z"})")
                .arg(id)
                .arg(i)
                .arg((i / 60) % 60, 2, 10, QLatin1Char('0'))
                .arg(i % 60, 2, 10, QLatin1Char('0'))
                .toUtf8();
        writeFile(joinPath(photos, QStringLiteral("photo_%1.json").arg(id)), record);
        // Only a placeholder of four bytes, to give every record the photo file it names.
        writeFile(joinPath(photos, QStringLiteral("photo_%1.jpg").arg(id)), "jpeg");
    }
    const int runs = records >= 10000 ? 3 : 7;
    // All runs use the same folder, so from the second one on they start from what the first left
    // there.
    const double ms = medianMs(runs, [&] { GuestRecords::syncGuestDataFromMetadata(folder); });
    std::printf("syncGuestDataFromMetadata %6d records: %9.2f ms  %7.2f us/record\n", records, ms,
                ms * 1000.0 / records);
}

void benchList(int events) {
    QTemporaryDir dir;
    for (int i = 0; i < events; ++i) {
        const QString folder = joinPath(dir.path(), QStringLiteral("Event %1").arg(i));
        QDir().mkpath(folder);
        writeFile(joinPath(folder, QStringLiteral("event.json")),
                  eventIn(folder, i).toJsonString());
    }
    const int runs = events >= 10000 ? 3 : 7;
    const double ms = medianMs(runs, [&] {
        // Checking the count inside the timed call keeps a listing that skips events from passing
        // as a fast one.
        if (EventFiles::listEvents(dir.path()).size() != events) {
            std::fprintf(stderr, "listEvents lost events\n");
            std::exit(1);
        }
    });
    std::printf("listEvents                %6d events:  %9.2f ms  %7.2f us/event\n", events, ms,
                ms * 1000.0 / events);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir appData;
    qputenv("APPDATA", appData.path().toUtf8());
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) {
        counts = {100, 1000, 10000};
    }
    for (int count : counts) {
        benchSync(count);
    }
    // Listing comes after all the sync runs, each count in a new temporary folder, so the two
    // measurements share no files.
    for (int count : counts) {
        benchList(count);
    }
    return 0;
}
