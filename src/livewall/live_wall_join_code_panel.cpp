/*
 * Lays out and paints the QR code of the join link. setLink() encodes the link, placement()
 * chooses a position and a whole number of device pixels per module, and paint() draws that
 * placement, reusing the code's image while the module size stays the same. An inviting wall gets
 * a large centred code; otherwise the code sits at the bottom right and shrinks until it clears
 * the hero.
 */
#include "livewall/live_wall_join_code_panel.h"

#include "livewall/live_wall_layout_policy.h"
#include "livewall/live_wall_palette.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace glimmora {

namespace {

// Used both to measure the line and to draw it, so the panel's width fits the text that is
// painted.
QFont lineFont(int pixels) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

} // namespace

bool LiveWallJoinCodePanel::setLink(const std::optional<QString>& link) {
    if (link == m_link) {
        return false;
    }
    m_link = link;
    m_matrix = link ? QrMatrix::encode(*link) : QrMatrix();
    // Must go with the old link: paint() compares widths alone, and two links can give codes of
    // equal width.
    m_image = QImage();
    return true;
}

// Text, gap and code are centred together as one block. At scale 1 and ratio 1 on a 1920 x 1080
// wall, a 324-pixel code gives 140 + 36 + 324 = 500, so the text starts at y = 290 and the code at
// 466. Without a code the gap goes too, and the text starts at 470.
QRectF LiveWallJoinCodePanel::invitationTextBox(const Wall& wall, int codePixels) {
    const double scale = LiveWallLayoutPolicy::wallScale(wall.size.width());
    const double lineHeight = invitationFontPixels * scale * 1.25;
    const double code = codePixels / wall.ratio;
    const double gap = code > 0 ? invitationGap * scale : 0;
    const double top = (wall.size.height() - (2 * lineHeight + gap + code)) / 2;
    const double width = wall.size.width() * 0.8;
    return QRectF((wall.size.width() - width) / 2, top, width, 2 * lineHeight);
}

LiveWallJoinCodePanel::Placement
LiveWallJoinCodePanel::invitationPlacement(const Wall& wall) const {
    // Large, in the middle, under the invitation: the only thing on the wall.
    const double scale = LiveWallLayoutPolicy::wallScale(wall.size.width());
    const int across = m_matrix.side() + 2 * QrMatrix::quietZoneModules;
    // Cut to whole pixels so that all modules are equally wide: 9 at scale 1 and ratio 1.25 is
    // 11.25 and becomes 11.
    const int module = std::max(1, int(invitationModule * scale * wall.ratio));
    const int code = across * module;
    const QRectF text = invitationTextBox(wall, code);
    const QRect panel(int(std::round((wall.size.width() * wall.ratio - code) / 2)),
                      int(std::round((text.bottom() + invitationGap * scale) * wall.ratio)), code,
                      code);
    // The empty line makes paint() skip its text; the invitation's words are not drawn by this
    // class.
    return {.panel = panel,
            .codeTopLeft = panel.topLeft(),
            .modulePixels = module,
            .fontPixels = 0,
            .line = QRect()};
}

LiveWallJoinCodePanel::Placement LiveWallJoinCodePanel::placement(const Wall& wall,
                                                                  const QRectF& heroRect) const {
    // The default placement has modulePixels 0, which paint() takes as nothing to draw.
    if (m_matrix.isNull() || wall.size.isEmpty()) {
        return {};
    }
    if (wall.invites) {
        return invitationPlacement(wall);
    }
    const double scale = LiveWallLayoutPolicy::wallScale(wall.size.width());
    const double ratio = wall.ratio;
    const QSizeF device = wall.size * ratio;
    const int marginPixels = int(std::round(margin * scale * ratio));
    const int across = m_matrix.side() + 2 * QrMatrix::quietZoneModules;
    // The hero, with the room the collage keeps around it, stays clear of the code.
    QRectF hero = heroRect;
    if (hero.isEmpty()) {
        const QSizeF plain = LiveWallLayoutPolicy::framelessHeroSize(wall.size.width());
        hero = QRectF(QPointF((wall.size.width() - plain.width()) / 2,
                              (wall.size.height() - plain.height()) / 2),
                      plain);
    }
    const double room = LiveWallLayoutPolicy::heroMargin * scale;
    // Logical units become device pixels here, with the room added on all four sides; hence twice
    // the room in the size.
    const QRectF heroZone(hero.topLeft() * ratio - QPointF(room, room) * ratio,
                          hero.size() * ratio + QSizeF(2 * room, 2 * room) * ratio);
    Placement placement;
    // Tries the largest module first and goes down pixel by pixel. If no size clears the hero and
    // fits the wall, the placement of the last step, one pixel per module, stands.
    for (int step = std::max(1, int(module * scale * ratio)); step >= 1; --step) {
        const int code = across * step;
        // The line below the code's quiet zone, never inside it; the panel is as wide as
        // either.
        const int font = std::max(1, int(std::round(step * 3.4)));
        const int lineHeight = int(std::round(font * 1.5));
        const int text = int(std::ceil(QFontMetricsF(lineFont(font)).horizontalAdvance(line)));
        const int width = std::max(code, text + 4 * step);
        const int height = code + lineHeight + step;
        const QRect panel(int(device.width()) - marginPixels - width,
                          int(device.height()) - marginPixels - height, width, height);
        // When the line is wider than the code, the code is centred above it.
        placement = {.panel = panel,
                     .codeTopLeft = QPoint(panel.left() + (width - code) / 2, panel.top()),
                     .modulePixels = step,
                     .fontPixels = font,
                     .line = QRect(panel.left(), panel.top() + code, width, lineHeight)};
        if (!QRectF(panel).intersects(heroZone) && panel.top() >= 0 && panel.left() >= 0) {
            break;
        }
    }
    return placement;
}

void LiveWallJoinCodePanel::paint(QPainter& painter, const Placement& placement, double ratio) {
    if (placement.modulePixels == 0) {
        return;
    }
    const int quiet = QrMatrix::quietZoneModules;
    // For one matrix the image's width depends on the module size alone, so a width that still
    // matches means the image can be reused.
    if (m_image.isNull() ||
        m_image.width() != (m_matrix.side() + 2 * quiet) * placement.modulePixels) {
        m_image = m_matrix.image(placement.modulePixels, quiet, LiveWallPalette::joinCodeDark(),
                                 LiveWallPalette::joinCodeLight());
    }
    painter.save();
    // Device pixels: each module lands on whole pixels, unsmoothed.
    painter.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The fill also covers the strips beside a code narrower than the panel and the ground behind
    // the line.
    painter.fillRect(placement.panel, QColor::fromRgb(LiveWallPalette::joinCodeLight()));
    painter.drawImage(placement.codeTopLeft, m_image);
    if (!placement.line.isEmpty()) {
        painter.setFont(lineFont(placement.fontPixels));
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setPen(QColor::fromRgb(LiveWallPalette::joinCodeDark()));
        painter.drawText(placement.line, Qt::AlignHCenter | Qt::AlignTop, line);
    }
    painter.restore();
}

} // namespace glimmora
