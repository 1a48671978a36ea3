#pragma once

#include "ui/photos/photo_entry.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>

namespace glimmora {

class PhotoThumbnails;

// One photo as a tile: the picture with its status badge, the guest's name, message and time.
// The selected tile has the accent outline; a hidden photo is drawn faded.
class PhotoTileDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Tiles widen to fill the row; the text under the picture keeps its height.
    static constexpr int minimumTileWidth = 200;
    static constexpr int textHeight = 62;
    static constexpr int margin = 6;
    static constexpr int padding = 10;
    static constexpr qreal hiddenOpacity = 0.35;
    static constexpr int pictureRadius = 10;

    explicit PhotoTileDelegate(PhotoThumbnails* thumbnails, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    int tileWidth() const { return m_tileWidth; }
    int tileHeight() const;
    void setTileWidth(int width) { m_tileWidth = qMax(minimumTileWidth, width); }
    // The picture's box inside a tile at the origin, in logical pixels.
    QRect pictureRect() const;
    static QString badgeText(PhotoStatus status);
    static QRgb badgeColor(PhotoStatus status);

private:
    // A piece of the tile drawn once per size and screen, then blitted.
    QPixmap cached(const QString& key, qreal ratio, QSize size,
                   const std::function<void(QPainter&)>& draw) const;

    PhotoThumbnails* m_thumbnails;
    int m_tileWidth = minimumTileWidth;
    // Made once: fonts and metrics are looked up for every tile of every frame otherwise.
    QFont m_badgeFont;
    QFont m_nameFont;
    QFont m_messageFont;
    QFont m_timeFont;
    QFontMetrics m_badgeMetrics;
    QFontMetrics m_nameMetrics;
    QFontMetrics m_messageMetrics;
    QFontMetrics m_timeMetrics;
    mutable QHash<QString, QPixmap> m_pixmaps;
};

} // namespace glimmora
