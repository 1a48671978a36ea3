#include "export/event_export_plan.h"

#include "base/app_paths.h"
#include "design/design_geometry.h"
#include "design/display_layout.h"
#include "event/event_design.h"
#include "event/photos_folder.h"

#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <optional>

namespace glimmora {

namespace {

// A cautious estimate of the bytes one render holds at its peak: the photo's file read whole and
// decoded at full size (the decoder may reduce a large JPEG, never enlarge), plus what every
// render of the design holds (designRenderCost). A picture whose size cannot be read counts as
// a 16-megapixel one; its render fails anyway when it cannot decode.
constexpr qint64 bytesPerPixel = 4;

qint64 pixelsOf(const QSize& size) {
    constexpr qint64 unknownPixels = qint64(16) * 1000 * 1000;
    return size.isValid() ? qint64(size.width()) * size.height() : unknownPixels;
}

qint64 photoRenderCost(const QString& photoFile) {
    return QFileInfo(photoFile).size() + bytesPerPixel * pixelsOf(QImageReader(photoFile).size());
}

// The frame (counted in each render though they share it), the shaped photo's two square layers,
// and the output picture four times over (the picture, the encoder's filtered rows, its compressed
// stream and the PNG bytes). `frame` is the decoded frame, null without one.
qint64 designRenderCost(const EventDesign& design, const QImage& frame) {
    const DisplayLayout layout = DisplayLayout::compute(
        design, frame.isNull() ? std::nullopt : std::optional<QSize>(frame.size()));
    const qint64 square = static_cast<qint64>(std::ceil(design::referenceShapeSize));
    return bytesPerPixel * ((frame.isNull() ? 0 : pixelsOf(frame.size())) + 2 * square * square +
                            4 * pixelsOf(layout.outputPixels));
}

} // namespace

EventExportPlan::EventExportPlan(const QString& eventFolder, QList<GuestExportRecord> records,
                                 QSet<QString> hidden)
    : m_photosFolder(PhotosFolder::of(eventFolder)), m_records(std::move(records)),
      m_hidden(std::move(hidden)) {}

bool EventExportPlan::isHidden(int index) const {
    return m_hidden.contains(m_records.at(index).photoFileName);
}

QString EventExportPlan::photoFile(int index) const {
    return joinPath(m_photosFolder, m_records.at(index).photoFileName);
}

QStringList EventExportPlan::staleDisplayNames() const {
    QSet<QString> shown;
    QSet<QString> stale;
    for (const GuestExportRecord& record : m_records) {
        const QString name = displayPhotoName(record.photoFileName);
        (m_hidden.contains(record.photoFileName) ? stale : shown).insert(name);
    }
    stale.subtract(shown);
    return stale.values();
}

QList<qint64> EventExportPlan::renderCosts(const EventDesign& design, const QImage& frame) const {
    const qint64 designCost = designRenderCost(design, frame);
    QList<qint64> costs;
    costs.reserve(m_records.size());
    for (int index = 0; index < size(); ++index) {
        costs.append(isHidden(index) ? 0 : designCost + photoRenderCost(photoFile(index)));
    }
    return costs;
}

QString EventExportPlan::displayPhotoBaseName(const QString& photoFileName) {
    const qsizetype dot = photoFileName.lastIndexOf(u'.');
    // A name that is all extension (".jpg") is kept whole rather than becoming a hidden ".png".
    if (dot <= 0 || dot == photoFileName.size() - 1) {
        return photoFileName;
    }
    return photoFileName.left(dot);
}

QString EventExportPlan::displayPhotoName(const QString& photoFileName) {
    return displayPhotoBaseName(photoFileName) + QStringLiteral(".png");
}

} // namespace glimmora
