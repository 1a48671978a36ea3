/*
 * Builds an event folder on disk for the photo tests: JPEG files in a Photos subfolder, each with
 * an optional JSON record beside it. The folder lives as long as the fixture, so a test declares
 * the fixture before the controller or page that reads from it. The moderation file is only named
 * here; tests that need one write it themselves.
 */
#pragma once

#include "base/date_time.h"
#include "event/photo_record.h"
#include "support/test_support.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace glimmora::test {

// An event folder in a temporary folder with guests' photos and their records, as uploads leave
// them.
class PhotosFixture {
public:
    PhotosFixture() { QDir(folder()).mkpath(QStringLiteral("Photos")); }

    QString folder() const { return m_dir.path(); }
    QString photosFolder() const { return QDir(folder()).filePath(QStringLiteral("Photos")); }
    QString moderationPath() const {
        return QDir(folder()).filePath(QStringLiteral("moderation.json"));
    }

    // photo_<id>.jpg with its record; the minute of the upload orders the photos.
    QString addPhoto(const QString& id, int minute, const QString& guest = QStringLiteral("Ada"),
                     const QString& message = QStringLiteral("Hello"),
                     QColor colour = QColor(200, 80, 40), bool withRecord = true) {
        const QString name = QStringLiteral("photo_%1.jpg").arg(id);
        QImage picture(320, 240, QImage::Format_RGB32);
        // One flat colour with a lighter square inside, so tests can recognise a picture by its
        // colour.
        picture.fill(colour);
        QPainter painter(&picture);
        painter.fillRect(QRect(100, 60, 120, 120), colour.lighter(150));
        painter.end();
        const QString path = QDir(photosFolder()).filePath(name);
        picture.save(path, "JPEG", 85);
        // Without a record, the guest's texts and the upload time are not stored anywhere.
        if (withRecord) {
            PhotoRecord record;
            record.eventId = QStringLiteral("event-1");
            record.submissionId = id;
            record.photoFileName = name;
            record.guestName = guest;
            record.guestMessage = message;
            // Minutes count from 18:00 UTC, so 9 gives 18:09. QTime wraps at midnight while the
            // date stays fixed, so the order holds only for minutes from 0 to 359.
            record.uploadedAt = DateTime::utc(QDate(2026, 3, 7), QTime(18, 0).addSecs(minute * 60));
            writeFile(QDir(photosFolder()).filePath(QStringLiteral("photo_%1.json").arg(id)),
                      record.toJson());
        }
        return name;
    }

private:
    // Removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
};

} // namespace glimmora::test
