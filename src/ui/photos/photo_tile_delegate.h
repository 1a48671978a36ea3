#pragma once

#include "ui/photos/photo_entry.h"

#include <QStyledItemDelegate>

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
    PhotoThumbnails* m_thumbnails;
    int m_tileWidth = minimumTileWidth;
};

} // namespace glimmora
