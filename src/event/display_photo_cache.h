#pragma once

#include "event/event_design.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace glimmora {

// The display photos rendered ahead of the export, in the event folder's display cache: one PNG
// per photo and design, named by the photo's file name and a fingerprint of what changes the
// picture, so that a changed design, photo or guest text never finds an old picture. Blocking;
// safe on any thread.
class DisplayPhotoCache {
public:
    // What the picture of one photo depends on besides the renderer itself.
    struct Key {
        QString photoFileName;
        QString fingerprint;
    };

    explicit DisplayPhotoCache(QString eventFolder);

    // A digest of the design's drawn fields and the bytes of its frame and mask (the background
    // and the logo are never drawn in display photos). Raises when a picture cannot be read.
    static QByteArray designFingerprint(const EventDesign& design);
    // The key of one photo: the design's fingerprint with the photo file's size and time and the
    // guest's texts. Raises when the photo cannot be read.
    Key keyFor(const QByteArray& designFingerprint, const QString& photoFileName,
               const QString& guestName, const QString& guestMessage) const;

    const QString& folder() const { return m_folder; }
    QString fileFor(const Key& key) const;
    // The cached picture's path when there is one.
    std::optional<QString> find(const Key& key) const;
    // Written under a temporary name and renamed, so a reader never sees part of a picture; the
    // photo's pictures of other designs go.
    void store(const Key& key, const QByteArray& png) const;

private:
    QString m_eventFolder;
    QString m_folder;
};

} // namespace glimmora
