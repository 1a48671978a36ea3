#pragma once

#include "base/app_paths.h"
#include "base/json_values.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// An event folder with a "Photos" folder that photos and their records are written into, each
// with a modification time of its own.
class LiveWallPhotoFolder {
public:
    LiveWallPhotoFolder() { QDir(eventFolder()).mkpath(QStringLiteral("Photos")); }

    QString eventFolder() const { return m_dir.path(); }
    QString photos() const { return glimmora::joinPath(eventFolder(), QStringLiteral("Photos")); }
    QString pathOf(const QString& name) const { return glimmora::joinPath(photos(), name); }

    // A picture and, unless `recordName` is empty, its record; both modified `minute` minutes
    // after a fixed time.
    QString addPhoto(const QString& name, int minute, const QString& guestName = "Ada",
                     const QString& message = "Hello", QString recordName = {}) {
        if (recordName.isNull()) {
            recordName = name.left(name.lastIndexOf(u'.')) + QStringLiteral(".json");
        }
        const QString path = pathOf(name);
        glimmora::test::writeFile(path, "picture");
        touch(path, minute);
        if (!recordName.isEmpty()) {
            glimmora::Json record = glimmora::Json::object();
            record["guestName"] = glimmora::jsonString(guestName);
            record["guestMessage"] = glimmora::jsonString(message);
            writeRecord(recordName, glimmora::dumpJson(record), minute);
        }
        return path;
    }

    void writeRecord(const QString& name, const QByteArray& bytes, int minute) const {
        glimmora::test::writeFile(pathOf(name), bytes);
        touch(pathOf(name), minute);
    }

    static void touch(const QString& path, int minute) {
        QFile file(path);
        if (file.open(QIODevice::ReadWrite)) {
            file.setFileTime(baseTime().addSecs(60 * minute), QFileDevice::FileModificationTime);
        }
    }

    static QDateTime baseTime() { return QDateTime(QDate(2026, 6, 1), QTime(18, 0), Qt::UTC); }

private:
    QTemporaryDir m_dir;
};
