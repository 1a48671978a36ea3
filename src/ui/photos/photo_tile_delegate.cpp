#include "ui/photos/photo_tile_delegate.h"

#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"
#include "ui/photos/photo_list_model.h"
#include "ui/photos/photo_thumbnails.h"

#include <QPainter>
#include <QPainterPath>

namespace glimmora {

PhotoTileDelegate::PhotoTileDelegate(PhotoThumbnails* thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), m_thumbnails(thumbnails) {}

QSize PhotoTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {m_tileWidth, tileHeight()};
}

int PhotoTileDelegate::tileHeight() const {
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

void PhotoTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPoint origin = option.rect.topLeft();
    const QRectF card =
        QRectF(QRect(origin, sizeHint(option, index))).adjusted(margin, margin, -margin, -margin);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const auto status = PhotoStatus(index.data(PhotoListModel::StatusRole).toInt());

    painter->setPen(selected ? QPen(Theme::color(Theme::accent), 2)
                             : QPen(Theme::color(Theme::border), 1));
    painter->setBrush(Theme::color(hovered || selected ? Theme::surfaceHigh : Theme::surface));
    painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    const QRect picture = pictureRect().translated(origin);
    const qreal ratio = painter->device()->devicePixelRatioF();
    const QSize decodeSize = (QSizeF(picture.size()) * ratio).toSize();
    const QString path = index.data(PhotoListModel::PathRole).toString();
    const QImage image = m_thumbnails->thumbnail(path, decodeSize);
    QPainterPath clip;
    clip.addRoundedRect(picture, 10, 10);
    painter->save();
    painter->setClipPath(clip);
    painter->fillRect(picture, Theme::color(Theme::previewFallbackFill));
    if (status == PhotoStatus::Hidden) {
        painter->setOpacity(hiddenOpacity);
    }
    if (!image.isNull()) {
        painter->drawImage(picture, image);
    } else {
        const bool broken = m_thumbnails->failed(path, decodeSize);
        const QPixmap icon =
            TintedIcon::pixmap(broken ? QStringLiteral("broken_image") : QStringLiteral("image"),
                               36, Theme::color(Theme::textFaint), ratio);
        painter->drawPixmap(picture.center() - QPoint(18, 18), icon);
    }
    painter->restore();

    // The status pill over the picture's corner.
    const QString badge = badgeText(status);
    const QFont badgeFont = Theme::font(11, QFont::Bold);
    painter->setFont(badgeFont);
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(badge) + 20;
    const QRectF pill(picture.left() + 8, picture.top() + 8, badgeWidth, 22);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::color(Theme::background));
    painter->drawRoundedRect(pill, 11, 11);
    painter->setBrush(Theme::color(badgeColor(status)));
    painter->drawEllipse(QPointF(pill.left() + 9, pill.center().y()), 3, 3);
    painter->setPen(Theme::color(badgeColor(status)));
    painter->drawText(pill.adjusted(15, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, badge);

    // The guest's texts under the picture.
    const int textLeft = picture.left();
    const int textWidth = picture.width();
    int y = picture.bottom() + 10;
    const QFont nameFont = Theme::font(14, QFont::Bold);
    const QFont messageFont = Theme::font(12);
    const QFont timeFont = Theme::font(11);
    const QString name = index.data(PhotoListModel::GuestNameRole).toString();
    painter->setFont(nameFont);
    painter->setPen(Theme::color(name.isEmpty() ? Theme::textFaint : Theme::textPrimary));
    const QFontMetrics nameMetrics(nameFont);
    painter->drawText(QRect(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft,
                      nameMetrics.elidedText(name.isEmpty() ? QStringLiteral("No name") : name,
                                             Qt::ElideRight, textWidth));
    y += nameMetrics.height() + 2;
    const QString message = index.data(PhotoListModel::GuestMessageRole).toString();
    painter->setFont(messageFont);
    painter->setPen(Theme::color(Theme::textMuted));
    const QFontMetrics messageMetrics(messageFont);
    painter->drawText(QRect(textLeft, y, textWidth, messageMetrics.height()), Qt::AlignLeft,
                      messageMetrics.elidedText(message.simplified(), Qt::ElideRight, textWidth));
    y += messageMetrics.height() + 4;
    painter->setFont(timeFont);
    painter->setPen(Theme::color(Theme::textFaint));
    painter->drawText(QRect(textLeft, y, textWidth, QFontMetrics(timeFont).height()), Qt::AlignLeft,
                      index.data(PhotoListModel::TimeTextRole).toString());
    painter->restore();
}

} // namespace glimmora
