#include "ui/photos/photo_tile_delegate.h"

#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"
#include "ui/photos/photo_list_model.h"
#include "ui/photos/photo_thumbnails.h"

#include <QPainter>

namespace glimmora {

// The metrics are built from the font members, which works because the header declares the fonts
// first. The thumbnail store is used in every paint, so it has to outlive the painting.
PhotoTileDelegate::PhotoTileDelegate(PhotoThumbnails* thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), m_thumbnails(thumbnails),
      m_badgeFont(Theme::font(11, QFont::Bold)), m_nameFont(Theme::font(14, QFont::Bold)),
      m_messageFont(Theme::font(12)), m_timeFont(Theme::font(11)), m_badgeMetrics(m_badgeFont),
      m_nameMetrics(m_nameFont), m_messageMetrics(m_messageFont), m_timeMetrics(m_timeFont) {}

QSize PhotoTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Every tile has the same size. Setting another width emits no sizeHintChanged, so whoever
    // sets it has to get the view laid out again.
    return {m_tileWidth, tileHeight()};
}

int PhotoTileDelegate::tileHeight() const {
    // bottom() is the last row inside the rectangle, hence the 1. At the minimum width of 200 the
    // side is 168 and bottom() is 183, so the height is 183 + 1 + 10 + 62 + 10 + 6 = 272.
    return pictureRect().bottom() + 1 + 10 + textHeight + padding + margin;
}

QRect PhotoTileDelegate::pictureRect() const {
    const int side = m_tileWidth - 2 * (margin + padding);
    return {margin + padding, margin + padding, side, side};
}

QString PhotoTileDelegate::badgeText(PhotoStatus status) {
    switch (status) {
    case PhotoStatus::Hidden:
        return QStringLiteral("HIDDEN");
    case PhotoStatus::Waiting:
        return QStringLiteral("WAITING");
    case PhotoStatus::Shown:
        break;
    }
    return QStringLiteral("ON WALL");
}

QRgb PhotoTileDelegate::badgeColor(PhotoStatus status) {
    switch (status) {
    case PhotoStatus::Hidden:
        return Theme::error;
    case PhotoStatus::Waiting:
        return Theme::paused;
    case PhotoStatus::Shown:
        break;
    }
    return Theme::live;
}

QPixmap PhotoTileDelegate::cached(const QString& key, qreal ratio, QSize size,
                                  const std::function<void(QPainter&)>& draw) const {
    // The key must name everything `draw` depends on besides size and ratio; two looks under one
    // key would show whichever was drawn first. The pixmap holds device pixels but is drawn on in
    // logical ones: 200x272 at a ratio of 1.5 is stored as 300x408.
    const QString fullKey =
        QStringLiteral("%1|%2x%3@%4").arg(key).arg(size.width()).arg(size.height()).arg(ratio);
    if (const auto found = m_pixmaps.constFind(fullKey); found != m_pixmaps.constEnd()) {
        return *found;
    }
    QPixmap pixmap((QSizeF(size) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    m_pixmaps.insert(fullKey, pixmap);
    return pixmap;
}

void PhotoTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QPoint origin = option.rect.topLeft();
    const QSize tile(m_tileWidth, tileHeight());
    const qreal ratio = painter->device()->devicePixelRatioF();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // A missing value converts to 0, which is Shown.
    const auto status = PhotoStatus(index.data(PhotoListModel::StatusRole).toInt());

    // The card, the badges and the stand-ins are drawn once and blitted: antialiased outlines
    // on every tile of every frame would cost more than the rest of the frame.
    const int look = selected ? 2 : hovered ? 1 : 0;
    painter->drawPixmap(
        origin,
        cached(QStringLiteral("card%1").arg(look), ratio, tile, [look, tile](QPainter& card) {
            card.setPen(look == 2 ? QPen(Theme::color(Theme::accent), 2)
                                  : QPen(Theme::color(Theme::border), 1));
            card.setBrush(Theme::color(look > 0 ? Theme::surfaceHigh : Theme::surface));
            card.drawRoundedRect(
                QRectF(QPointF(0, 0), QSizeF(tile))
                    .adjusted(margin + 0.5, margin + 0.5, -margin - 0.5, -margin - 0.5),
                14, 14);
        }));

    const QRect picture = pictureRect().translated(origin);
    // Decoded in device pixels, so the picture is not scaled up on a dense screen: a side of 168
    // at a ratio of 1.5 asks for 252, with a corner radius of 15 instead of 10.
    const QSize decodeSize = (QSizeF(picture.size()) * ratio).toSize();
    const int radius = qRound(pictureRadius * ratio);
    const QString path = index.data(PhotoListModel::PathRole).toString();
    const QImage image = m_thumbnails->thumbnail(path, decodeSize, radius);
    // Size and radius are part of the store's key, so failed() has to be asked with the very
    // values given to thumbnail(). A null image that has not failed is still to be decoded.
    const bool broken = image.isNull() && m_thumbnails->failed(path, decodeSize, radius);
    if (image.isNull() || status == PhotoStatus::Hidden) {
        const QString icon =
            image.isNull() ? (broken ? QStringLiteral("broken_image") : QStringLiteral("image"))
                           : QString();
        painter->drawPixmap(
            picture.topLeft(),
            cached(QStringLiteral("standIn|") + icon, ratio, picture.size(),
                   [icon, ratio, side = picture.size()](QPainter& standIn) {
                       standIn.setPen(Qt::NoPen);
                       standIn.setBrush(Theme::color(Theme::previewFallbackFill));
                       standIn.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(side)), pictureRadius,
                                               pictureRadius);
                       if (!icon.isEmpty()) {
                           standIn.drawPixmap(
                               QPoint(side.width() / 2 - 18, side.height() / 2 - 18),
                               TintedIcon::pixmap(icon, 36, Theme::color(Theme::textFaint), ratio));
                       }
                   }));
    }
    if (!image.isNull()) {
        if (status == PhotoStatus::Hidden) {
            painter->setOpacity(hiddenOpacity);
        }
        painter->drawImage(picture, image);
        // Back to full strength before the pill and the texts, which are not faded.
        painter->setOpacity(1);
    }

    // The status pill over the picture's corner.
    const QString badge = badgeText(status);
    // The 20 extra pixels are 15 before the text, where the dot sits from 6 to 12, and 5 after it.
    // The radius of 11 is half the height, which makes the ends round.
    const QSize pill(m_badgeMetrics.horizontalAdvance(badge) + 20, 22);
    painter->drawPixmap(
        picture.topLeft() + QPoint(8, 8),
        cached(QStringLiteral("badge|") + badge, ratio, pill,
               [this, status, badge, pill](QPainter& draw) {
                   const QRectF box(QPointF(0, 0), QSizeF(pill));
                   draw.setPen(Qt::NoPen);
                   draw.setBrush(Theme::color(Theme::background));
                   draw.drawRoundedRect(box, 11, 11);
                   const QColor ink = Theme::color(badgeColor(status));
                   draw.setBrush(ink);
                   draw.drawEllipse(QPointF(9, box.center().y()), 3, 3);
                   draw.setPen(ink);
                   draw.setFont(m_badgeFont);
                   // The point is the baseline, placed so that the text is centred: with an ascent
                   // of 10 and a descent of 3 it lies at 14.5, and the text spans 4.5 to 17.5
                   // around the middle at 11.
                   draw.drawText(
                       QPointF(15, box.center().y() +
                                       (m_badgeMetrics.ascent() - m_badgeMetrics.descent()) / 2.0),
                       badge);
               }));

    // The guest's texts under the picture, each on one line.
    painter->save();
    const int left = picture.left();
    const int width = picture.width();
    // From here `top` is the upper edge of the next line, and each draw adds the ascent to reach
    // the baseline. The three lines share the fixed textHeight, so larger fonts need a larger
    // constant.
    int top = picture.bottom() + 1 + 10;
    const QString name = index.data(PhotoListModel::GuestNameRole).toString();
    painter->setFont(m_nameFont);
    painter->setPen(Theme::color(name.isEmpty() ? Theme::textFaint : Theme::textPrimary));
    painter->drawText(QPoint(left, top + m_nameMetrics.ascent()),
                      m_nameMetrics.elidedText(name.isEmpty() ? QStringLiteral("No name") : name,
                                               Qt::ElideRight, width));
    top += m_nameMetrics.height() + 2;
    painter->setFont(m_messageFont);
    painter->setPen(Theme::color(Theme::textMuted));
    // simplified() turns the guest's line breaks into spaces, which keeps the message on its one
    // line.
    painter->drawText(QPoint(left, top + m_messageMetrics.ascent()),
                      m_messageMetrics.elidedText(
                          index.data(PhotoListModel::GuestMessageRole).toString().simplified(),
                          Qt::ElideRight, width));
    top += m_messageMetrics.height() + 4;
    painter->setFont(m_timeFont);
    painter->setPen(Theme::color(Theme::textFaint));
    painter->drawText(QPoint(left, top + m_timeMetrics.ascent()),
                      index.data(PhotoListModel::TimeTextRole).toString());
    painter->restore();
}

} // namespace glimmora
