/*
 * Shows one chosen picture in a rounded box, or an icon and label when there is none, and turns
 * clicks into requests to pick or remove. It never changes its own path: the owner answers those
 * signals by calling setPicture. From there the path goes to LoadedPicture, which also gets the
 * box's pixel size from resizeEvent and signals when there is something new to paint.
 */
#include "ui/design_setup/upload_preview.h"

#include "livewall/live_wall_picture_store.h"
#include "ui/kit/loaded_picture.h"
#include "ui/kit/theme.h"
#include "ui/kit/tinted_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace glimmora {

namespace {

// The style sheet's 13px corner radius is half of this, which makes the button round; change the
// two together.
constexpr int removeSide = 26;
// How long a new width of the box must hold before its picture is decoded again.
constexpr int settleMs = 150;

// Decoded to the box's own pixels: a 50-megapixel background is never held whole for an
// 88-pixel box, nor scaled on the UI thread. The store is the live wall's, used for this one
// picture.
LoadedPicture::SizedDecoder decoderFor(UploadPreview::Fit fit) {
    const auto storeFit = fit == UploadPreview::Fit::Cover ? LiveWallPictureStore::Fit::Cover
                                                           : LiveWallPictureStore::Fit::Contain;
    // Captures the fit by value and nothing of the widget, so it can run away from the UI thread.
    return [storeFit](const QString& path, QSize box) {
        return LiveWallPictureStore().designPicture(path, box, storeFit);
    };
}

} // namespace

UploadPreview::UploadPreview(const QString& label, const QString& iconName, Fit fit,
                             QWidget* parent)
    : FocusRingButton(parent), m_label(label), m_iconName(iconName), m_fit(fit),
      m_picture(new LoadedPicture(decoderFor(fit), settleMs, this)),
      m_remove(new QToolButton(this)) {
    setFixedHeight(boxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    m_remove->setToolTip(QStringLiteral("Remove"));
    m_remove->setFixedSize(removeSide, removeSide);
    m_remove->setText(QStringLiteral("×"));
    m_remove->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: %2; border-radius: 13px; "
                       "font-size: 16px; font-weight: bold; }")
            .arg(Theme::color(Theme::surfaceHigh).name(QColor::HexArgb),
                 Theme::color(Theme::textPrimary).name(QColor::HexArgb)));
    m_remove->hide();
    // The button is a child widget that takes its own mouse clicks, so removing a picture does not
    // also trigger pickRequested.
    connect(m_remove, &QToolButton::clicked, this, &UploadPreview::removeRequested);
    connect(this, &UploadPreview::clicked, this, &UploadPreview::pickRequested);
    connect(m_picture, &LoadedPicture::changed, this, qOverload<>(&QWidget::update));
}

// Does nothing more when both path and revision are unchanged, so an owner can call it on each
// refresh without causing another decode.
void UploadPreview::setPicture(const std::optional<QString>& path, int revision) {
    const bool present = path && !path->isEmpty();
    m_remove->setVisible(present);
    if (path == m_path && revision == m_revision) {
        return;
    }
    // Has to be worked out before m_path is overwritten, or the comparison would always hold.
    const bool reread = path == m_path;
    m_path = path;
    m_revision = revision;
    if (reread) {
        // The same path, changed on disk: drop what was read and read it again.
        m_picture->setPath(QString());
    }
    // A missing path and an empty one both clear the picture.
    m_picture->setPath(present ? *path : QString());
    update();
}

bool UploadPreview::hasImage() const {
    return !m_picture->image().isNull();
}

void UploadPreview::resizeEvent(QResizeEvent* event) {
    FocusRingButton::resizeEvent(event);
    // Keeps the button 8 pixels from the top and right edges: in a box 300 wide it sits at x =
    // 266.
    m_remove->move(width() - removeSide - 8, 8);
    // The decoder needs device pixels, not layout units: a box of 300 by 88 at a pixel ratio of
    // 1.5 asks for 450 by 132.
    m_picture->setShownSize((QSizeF(size()) * devicePixelRatioF()).toSize());
}

void UploadPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The half-pixel inset puts a 1-wide border exactly on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, 12, 12);
    painter.fillPath(outline, Theme::color(Theme::surfaceHigh));
    const QImage& image = m_picture->image();
    if (!image.isNull()) {
        // The clip must be undone before the border is drawn, or its outer half would be cut away.
        painter.save();
        painter.setClipPath(outline);
        // Decoded for the box, so this is pixel for pixel unless the box has just changed.
        const QSizeF shown = image.size().scaled(
            size(), m_fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        // Centring makes Cover lose the same amount on opposite sides. A 400 by 300 image in a 200
        // by 88 box is drawn 200 by 150 from y = -31, and the clip hides what sticks out; Contain
        // draws it 117 by 88.
        const QPointF centre = QRectF(rect()).center();
        painter.drawImage(QRectF(centre.x() - shown.width() / 2, centre.y() - shown.height() / 2,
                                 shown.width(), shown.height()),
                          image);
        painter.restore();
    } else if (!m_path) {
        const int iconSide = 24;
        painter.drawPixmap(int(box.center().x()) - iconSide / 2, 18,
                           TintedIcon::pixmap(m_iconName, iconSide, Theme::color(Theme::accentSoft),
                                              devicePixelRatioF()));
        painter.setFont(Theme::font(13, QFont::DemiBold));
        painter.setPen(Theme::color(Theme::textMuted));
        painter.drawText(QRectF(box.left(), 50, box.width(), 22), Qt::AlignCenter, m_label);
    }
    QPen pen(showsFocusRing() ? Theme::color(Theme::accent) : Theme::color(Theme::border),
             showsFocusRing() ? 1.6 : 1);
    // Depends on the path, not on the decoded image. While a picture is still being read, the box
    // is therefore plain with a solid border, and the empty look does not flash up.
    if (!m_path) {
        pen.setStyle(Qt::DashLine);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

} // namespace glimmora
