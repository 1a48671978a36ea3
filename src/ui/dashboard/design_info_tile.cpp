/*
 * Paints a rounded tile with a picture box on the left and a label over a wrapped value on the
 * right. The setters store what is to be shown and ask for a repaint; setImage also hands
 * LoadedPicture a decoder and a path, and its signals bring the repaint once the picture is there.
 * What the box shows follows from m_path, the loading state and the decoded image together.
 * Painting, size hints and valueLines share the same few metrics, so a changed constant moves them
 * all.
 */
#include "ui/dashboard/design_info_tile.h"

#include "design/design_geometry.h"
#include "design/picture_decoder.h"
#include "ui/kit/loaded_picture.h"
#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace glimmora {

namespace {

constexpr int padding = 10;
constexpr int thumbnailRadius = 12;
constexpr int thumbnailToText = 14;
constexpr int labelToValue = 4;
constexpr int iconSide = 28;
constexpr int maxValueLines = 2;

QFont labelFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(12);
    return f;
}

QFont valueFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(14);
    f.setWeight(QFont::Bold);
    return f;
}

// Decodes straight to about the shown size, so a large photo never lands whole in memory.
QImage decodeThumbnail(const QString& path, DesignInfoTile::Fit fit, int side) {
    // Small pictures are never enlarged here: they are scaled when drawn.
    QImage image = PictureDecoder::decodeFileToBounds(
        path, QSize(side, side),
        fit == DesignInfoTile::Fit::Fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    // Cuts the middle square: an 85×64 picture keeps 64×64 from x = 10, y = 0. A null image has no
    // size and stays null, which is how a failed decode reaches the tile.
    if (fit == DesignInfoTile::Fit::Fill) {
        const int cropSide = std::min(image.width(), image.height());
        image = image.copy((image.width() - cropSide) / 2, (image.height() - cropSide) / 2,
                           cropSide, cropSide);
    }
    // Premultiplied ARGB is a format QPainter draws quickly without converting at each paint.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Up to `maxLines` lines wrapped at `width`, the last one elided when the text goes on.
QStringList wrapAndElide(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The line's length is known only after its width is set, so this must come before
        // textLength is read.
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just its own wrapped share, so
        // elidedText can tell that something was cut. Text that fits comes back without an
        // ellipsis.
        if (i == maxLines - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
        } else {
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines;
}

} // namespace

DesignInfoTile::DesignInfoTile(const QString& label, QWidget* parent)
    : QWidget(parent), m_label(label), m_iconName(QStringLiteral("image")),
      m_picture(new LoadedPicture({}, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_picture, &LoadedPicture::changed, this, qOverload<>(&QWidget::update));
    connect(m_picture, &LoadedPicture::settled, this, [this] {
        update();
        // Clearing the picture can settle too; without a path there is no image to report.
        if (m_path) {
            emit imageSettled();
        }
    });
}

void DesignInfoTile::setValue(const QString& value) {
    m_value = value;
    setAccessibleName(m_label + QStringLiteral(": ") + value);
    update();
}

void DesignInfoTile::setImage(const std::optional<QString>& path, Fit fit) {
    const bool fitChanged = fit != m_fit;
    // An empty path counts as no image, so it leads to the icon or the shape and not to the
    // broken-image icon.
    m_path = path && !path->isEmpty() ? path : std::nullopt;
    m_fit = fit;
    // Decodes for the screen's real pixels: 64 at a ratio of 1.5 gives 96. Rounding up avoids a
    // picture slightly too small for the box.
    const int side = qCeil(thumbnailSide * devicePixelRatioF());
    // The decoder captures plain values and not the tile, so it can run off the UI thread. It is
    // set before the path, whose loading uses it.
    m_picture->setDecoder(
        [fit, side](const QString& file) { return decodeThumbnail(file, fit, side); });
    if (fitChanged) {
        // The same file fitted another way is decoded afresh.
        m_picture->setPath(QString());
    }
    m_picture->setPath(m_path.value_or(QString()));
    update();
}

void DesignInfoTile::setIcon(const QString& iconName) {
    m_iconName = iconName;
    update();
}

void DesignInfoTile::setShape(std::optional<PhotoShape> shape) {
    if (shape != m_shape) {
        m_shape = shape;
        update();
    }
}

// A null image alone is not enough, as it is also null while the first decode is under way.
bool DesignInfoTile::showsBrokenImage() const {
    return m_path && !m_picture->isLoading() && m_picture->image().isNull();
}

bool DesignInfoTile::hasThumbnail() const {
    return m_path && !m_picture->image().isNull();
}

QSize DesignInfoTile::thumbnailPixelSize() const {
    return hasThumbnail() ? m_picture->image().size() : QSize();
}

bool DesignInfoTile::isLoading() const {
    return m_path && m_picture->isLoading();
}

QSize DesignInfoTile::sizeHint() const {
    return {260, thumbnailSide + 2 * padding};
}

// The last 60 pixels are the least room for text, which makes the minimum 158×84.
QSize DesignInfoTile::minimumSizeHint() const {
    return {thumbnailSide + 2 * padding + thumbnailToText + 60, thumbnailSide + 2 * padding};
}

// What is left beside the box: a 260 pixel wide tile gives 260 - 20 - 64 - 14 = 162. The floor of
// 1 keeps the width positive when the tile is squeezed below its minimum.
int DesignInfoTile::textWidth() const {
    return std::max(1, width() - 2 * padding - thumbnailSide - thumbnailToText);
}

QStringList DesignInfoTile::valueLines() const {
    return wrapAndElide(m_value, valueFont(font()), textWidth(), maxValueLines);
}

QRectF DesignInfoTile::thumbnailRect() const {
    return QRectF(padding, (height() - thumbnailSide) / 2.0, thumbnailSide, thumbnailSide);
}

// Picks one of four looks: the picture, the shape's outline, an icon, or the bare background while
// loading. A broken file wins over the shape, so the operator sees the failure.
void DesignInfoTile::paintThumbnail(QPainter& p, const QRectF& box) {
    QPainterPath clip;
    clip.addRoundedRect(box, thumbnailRadius, thumbnailRadius);
    p.fillPath(clip, Theme::color(Theme::surfaceHigh));

    const QImage& image = m_picture->image();
    if (m_path && !image.isNull()) {
        p.save();
        p.setClipPath(clip);
        // The image is in device pixels; scaling its size to the box gives logical ones. Under
        // Fill the longer side overflows and the clip cuts it, under Contain the background shows
        // beside the picture.
        QSizeF shown = image.size();
        shown.scale(box.size(),
                    m_fit == Fit::Fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown);
        p.drawImage(target, image);
        p.restore();
    } else if (!isLoading() && !showsBrokenImage() && m_shape &&
               *m_shape != PhotoShape::CustomShape) {
        const qreal side = iconSide;
        const QRectF outline(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        p.setPen(QPen(Theme::color(Theme::accentSoft), 1.8));
        p.setBrush(Qt::NoBrush);
        // CustomShape does not come here: it falls through to the icon below.
        p.drawPath(designShapePath(*m_shape, outline));
    } else if (!isLoading()) {
        const bool broken = showsBrokenImage();
        const QColor ink = Theme::color(broken ? Theme::textFaint : Theme::accentSoft);
        const QPixmap icon =
            TintedIcon::pixmap(broken ? QStringLiteral("broken_image") : m_iconName, iconSide, ink,
                               devicePixelRatioF());
        p.drawPixmap(box.center() - QPointF(iconSide / 2.0, iconSide / 2.0), icon);
    }
    p.setPen(QPen(Theme::overlay(22), 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel inwards puts the one pixel wide line on pixel centres, so it stays sharp and
    // inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), thumbnailRadius, thumbnailRadius);
}

void DesignInfoTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    p.setPen(Qt::NoPen);
    p.setBrush(Theme::overlay(6));
    p.drawRoundedRect(QRectF(rect()), 14, 14);

    const QRectF box = thumbnailRect();
    paintThumbnail(p, box);

    // QRectF::right() is left plus width, so the text starts at 74 + 14 = 88.
    const qreal textLeft = box.right() + thumbnailToText;
    const int textWidth = this->textWidth();
    const QFont small = labelFont(font());
    const QFont bold = valueFont(font());
    const QFontMetrics smallMetrics(small);
    const QFontMetrics boldMetrics(bold);
    const QStringList lines = valueLines();
    // Label and value are centred as one block, so its height must be known before the first line
    // is drawn; a one-line value sits lower than a two-line one.
    const int textHeight =
        smallMetrics.height() + labelToValue + int(lines.size()) * boldMetrics.lineSpacing();
    qreal y = (height() - textHeight) / 2.0;

    p.setFont(small);
    p.setPen(Theme::color(Theme::textMuted));
    p.drawText(QRectF(textLeft, y, textWidth, smallMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
               smallMetrics.elidedText(m_label, Qt::ElideRight, textWidth));
    y += smallMetrics.height() + labelToValue;

    p.setFont(bold);
    p.setPen(Theme::color(Theme::textPrimary));
    for (const QString& line : lines) {
        p.drawText(QRectF(textLeft, y, textWidth, boldMetrics.lineSpacing()),
                   Qt::AlignLeft | Qt::AlignTop, line);
        y += boldMetrics.lineSpacing();
    }
}

} // namespace glimmora
