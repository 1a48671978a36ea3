/*
 * Holds the values of a design while it is edited and does the slower work around them: asking for
 * files, measuring pictures, writing built-in frames and templates, and storing the event. Changes
 * to the values end in the changed signal, after which a view reads the state back through the
 * getters. The slow steps are coroutines that take a QPointer to the controller before they wait
 * and test it afterwards, because the object may be destroyed in between. Failures are carried out
 * of the handlers as values and end as a notice or a debug line. The picking flag holds off both a
 * second picker and a save.
 */
#include "ui/design_setup/design_setup_controller.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/background.h"
#include "base/date_time.h"
#include "base/file_system.h"
#include "design/design_geometry.h"
#include "design/design_image_size.h"
#include "event/event_document.h"
#include "event/event_storage.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/ui_resources.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace glimmora {

namespace {

// Both letter cases are listed so that a file ending in .PNG is also offered where the dialog
// matches patterns by case.
const QString imageFilter =
    QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.PNG *.JPG *.JPEG *.WEBP *.BMP)");

QString pickTitle(DesignSetupController::Picture picture) {
    switch (picture) {
    case DesignSetupController::Picture::Background:
        return QStringLiteral("Upload Background");
    case DesignSetupController::Picture::Logo:
        return QStringLiteral("Upload Logo PNG");
    case DesignSetupController::Picture::Frame:
        return QStringLiteral("Upload Frame PNG");
    case DesignSetupController::Picture::CustomShape:
        break;
    }
    return QStringLiteral("Import Custom Shape");
}

// Writes a built-in frame copy beside the event folders. Another event's wall may be reading the
// same file: it is replaced by a rename, and not at all when it already holds these bytes.
QString writeBuiltInFrame(const QString& saveLocation, const QString& fileName,
                          const QByteArray& bytes) {
    // Throws when the folder cannot be made or the write fails; selectBuiltInFrame turns that into
    // a notice. It uses nothing but its arguments, so it can run away from the controller's
    // thread.
    const QString folder = joinPath(saveLocation, DesignSetupController::builtInFramesFolder);
    if (!QDir().mkpath(folder)) {
        throw AppError::fileSystem(QStringLiteral("Cannot create %1").arg(folder));
    }
    const QString path = joinPath(folder, fileName);
    QFile existing(path);
    // The sizes are compared first, so a file of another length is not read at all. A file that
    // cannot be opened, including one that does not exist yet, falls through to the write.
    if (FileSystem::openForReading(existing) && existing.size() == bytes.size() &&
        existing.readAll() == bytes) {
        return path;
    }
    AtomicFile::writeString(path, bytes, false);
    return path;
}

} // namespace

// With an edited event, its stored fields replace the defaults; without one, the default design
// stands. The body reads m_edited and not the parameter, which has been moved from. The frame's
// size is requested last because it depends on the frame path copied here.
DesignSetupController::DesignSetupController(NewEventDetails details,
                                             std::optional<EventModel> edited,
                                             std::shared_ptr<FileDialogs> dialogs, QObject* parent)
    : QObject(parent), m_details(std::move(details)), m_edited(std::move(edited)),
      m_dialogs(std::move(dialogs)) {
    if (m_edited) {
        m_design = m_edited->design().fields();
        m_shape = m_edited->design().shape();
        m_design.nameFontFamily = normalizeDesignFontFamily(m_design.nameFontFamily);
        m_design.messageFontFamily = normalizeDesignFontFamily(m_design.messageFontFamily);
        // Recovers which built-in frame is selected from the stored path, since the design's
        // fields carry the path and the asset key is kept beside them.
        m_builtInFrame = builtInFrameAssetFromStoredPath(m_design.framePath);
    }
    updateFrameSize();
}

// The enum and the stored name are two forms of one choice and must change together: shapeLine
// reads both, and the name is what gets saved.
void DesignSetupController::setShape(PhotoShape shape) {
    // Only the shape: frames and the custom shape picture stay as they are.
    m_shape = shape;
    m_design.selectedShape = photoShapeName(shape);
    emit changed();
}

void DesignSetupController::setNameFont(const QString& font) {
    m_design.nameFontFamily = font;
    emit changed();
}

void DesignSetupController::setMessageFont(const QString& font) {
    m_design.messageFontFamily = font;
    emit changed();
}

void DesignSetupController::setNameColor(const QString& color) {
    m_design.nameTextColor = color;
    emit changed();
}

void DesignSetupController::setMessageColor(const QString& color) {
    m_design.messageTextColor = color;
    emit changed();
}

double DesignSetupController::readYAdjustment(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return 0;
    }
    return std::clamp(value, -maxYAdjustment, maxYAdjustment);
}

void DesignSetupController::setNameYAdjustmentText(const QString& text) {
    m_design.nameYAdjustment = readYAdjustment(text);
    emit changed();
}

void DesignSetupController::setMessageYAdjustmentText(const QString& text) {
    m_design.messageYAdjustment = readYAdjustment(text);
    emit changed();
}

QString DesignSetupController::shapeLine() const {
    // An unknown stored value is shown as it is.
    const QString shape = m_shape == PhotoShape::CustomShape ? QStringLiteral("Custom shape")
                                                             : m_design.selectedShape;
    return shape + QStringLiteral(" • 1000 × 1000 px • 1:1");
}

bool DesignSetupController::canImportCustomShape() const {
    return m_shape == PhotoShape::CustomShape;
}

bool DesignSetupController::canDownloadTemplate() const {
    return !canImportCustomShape();
}

QString DesignSetupController::templateFileName(const QString& shape) {
    // For example, "Custom Shape" becomes "custom_shape_1000x1000.png".
    return shape.toLower().replace(u' ', u'_') + QStringLiteral("_1000x1000.png");
}

// The common path for picked and removed pictures; an empty optional removes the picture.
void DesignSetupController::setPicture(Picture picture, std::optional<QString> path) {
    switch (picture) {
    case Picture::Background:
        m_design.backgroundPath = std::move(path);
        break;
    case Picture::Logo:
        m_design.logoPath = std::move(path);
        break;
    case Picture::Frame:
        m_design.framePath = std::move(path);
        // A frame set this way is not one of the built-in ones, so that selection is dropped.
        // selectBuiltInFrame sets the path itself for this reason.
        m_builtInFrame.reset();
        break;
    case Picture::CustomShape:
        m_design.customShapePath = std::move(path);
        break;
    }
    // A picture picked again at the same path is read afresh.
    ++m_imageRevision;
    updateFrameSize();
    emit changed();
}

void DesignSetupController::updateFrameSize() {
    const QString path = m_design.framePath.value_or(QString());
    // The key joins path and revision: "/a/f.png" at revision 3 gives "/a/f.png#3", so the same
    // path is measured again once the revision moves. Without a frame the key is empty, which
    // equals the initial m_frameFor, and no read starts.
    const QString key =
        path.isEmpty() ? QString() : path + QChar(u'#') + QString::number(m_imageRevision);
    if (key == m_frameFor) {
        return;
    }
    // The key is stored before the read starts, because readFrameSize compares against it to tell
    // whether its answer is still wanted. The old size is cleared at once so that it is not taken
    // for the new frame's.
    m_frameFor = key;
    m_frameSize.reset();
    if (!path.isEmpty()) {
        QCoro::connect(readFrameSize(path, key), this, [] {});
    }
}

// Both strings are taken by value: the coroutine outlives the call in updateFrameSize, whose
// locals would be gone when it resumes.
QCoro::Task<> DesignSetupController::readFrameSize(QString path, QString key) {
    const QPointer<DesignSetupController> self(this);
    std::optional<QSize> size;
    try {
        size = co_await readDesignImageSize(path);
    } catch (const std::exception& error) {
        qDebug().noquote() << "Unable to read the frame size:" << error.what();
    }
    // A newer frame or revision may have replaced the key during the wait; the late answer is then
    // dropped without a signal, and the newer read reports instead. The pointer is tested first
    // because m_frameFor belongs to the controller.
    if (!self || key != m_frameFor) {
        co_return;
    }
    if (size && !size->isEmpty()) {
        // An unreadable frame stays unread: the page keeps saying it reads it, the preview
        // keeps its progress indicator.
        m_frameSize = *size;
        emit changed();
    }
    // Sent after a failed read too, so a listener waiting for the frame is released either way.
    emit frameSizeSettled();
}

QWidget* DesignSetupController::dialogParent() const {
    return m_dialogParent ? m_dialogParent() : nullptr;
}

void DesignSetupController::setPicking(bool picking) {
    m_picking = picking;
    emit changed();
}

QCoro::Task<> DesignSetupController::pickPicture(Picture picture) {
    if (m_picking) {
        co_return;
    }
    const QPointer<DesignSetupController> self(this);
    setPicking(true);
    auto asking = m_dialogs->chooseFile(dialogParent(), pickTitle(picture), imageFilter);
    const std::optional<QString> picked = co_await std::move(asking);
    if (!self) {
        co_return;
    }
    // Cleared before the answer is looked at, so that a cancelled dialog also makes picking and
    // saving possible again.
    setPicking(false);
    if (!picked || picked->isEmpty()) {
        co_return;
    }
    // Picked again, the file is measured again: it may have changed on disk.
    forgetDesignImageSize(*picked);
    // A file that is no picture (a text file named .png) would leave the wall without its
    // background and say nothing: it is refused here, where the operator still knows why.
    bool readable = true;
    try {
        co_await readDesignImageSize(*picked);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Picked design picture unreadable:" << errorText(e);
        readable = false;
    }
    if (!self) {
        co_return;
    }
    if (!readable) {
        forgetDesignImageSize(*picked);
        emit notice(QStringLiteral("\"%1\" is not a picture GLIMMORA can read. Choose a PNG, JPEG "
                                   "or HEIC picture.")
                        .arg(QFileInfo(*picked).fileName()));
        co_return;
    }
    // The shape switches only now, after the picture proved readable, so cancelling or choosing a
    // bad file leaves the former shape. setPicture then announces shape and path in one changed
    // signal.
    if (picture == Picture::CustomShape) {
        m_shape = PhotoShape::CustomShape;
        m_design.selectedShape = photoShapeName(m_shape);
    }
    setPicture(picture, picked);
}

void DesignSetupController::removePicture(Picture picture) {
    setPicture(picture, std::nullopt);
}

QCoro::Task<> DesignSetupController::selectBuiltInFrame(QString assetKey) {
    const QPointer<DesignSetupController> self(this);
    std::optional<QString> written;
    std::optional<QString> failure;
    try {
        initUiResources();
        QFile asset(QStringLiteral(":/") + assetKey);
        if (!asset.open(QIODevice::ReadOnly)) {
            throw AppError::fileSystem(QStringLiteral("Missing asset %1").arg(assetKey));
        }
        // The task owns copies of all it needs and does not capture the controller, so the write
        // can finish even if the controller is destroyed meanwhile.
        auto write = [location = m_details.saveLocation,
                      name = builtInFrameStoredFileName(assetKey),
                      bytes = asset.readAll()] { return writeBuiltInFrame(location, name, bytes); };
        written = co_await runOnDisk(std::move(write));
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        emit notice(QStringLiteral("Could not load built-in frame: ") + *failure);
        co_return;
    }
    forgetDesignImageSize(*written);
    // Path and asset key are set together, after the file is written; a failed write leaves the
    // previous frame selected. The revision must rise before updateFrameSize, since the file name
    // may be the same as before and the key would otherwise not change.
    m_design.framePath = written;
    m_builtInFrame = assetKey;
    ++m_imageRevision;
    updateFrameSize();
    emit changed();
}

QCoro::Task<> DesignSetupController::downloadShapeTemplate() {
    if (m_picking) {
        co_return;
    }
    const QPointer<DesignSetupController> self(this);
    // Name and outline are copied before the dialog opens, so the drawn template, the suggested
    // file name and the closing notice agree even if the design's shape changes while it is open.
    const QString shape = m_design.selectedShape;
    const PhotoShape outline = m_shape;
    setPicking(true);
    auto asking =
        m_dialogs->chooseSaveFile(dialogParent(), QStringLiteral("Save %1 Template").arg(shape),
                                  templateFileName(shape), QStringLiteral("png"));
    const std::optional<QString> target = co_await std::move(asking);
    if (!self) {
        co_return;
    }
    setPicking(false);
    if (!target || target->isEmpty()) {
        co_return;
    }
    std::optional<QString> failure;
    try {
        // Drawing and encoding happen inside the task along with the write, and an exception from
        // any of them reaches the handler below as the notice's text.
        auto write = [outline, path = *target] {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!createShapeTemplate(outline).save(&buffer, "PNG")) {
                throw AppError::plain(QStringLiteral("The template could not be encoded."));
            }
            // Only into a folder that is there, as the save dialog showed it.
            AtomicFile::writeString(path, png, false, false);
        };
        co_await runOnDisk(std::move(write));
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self) {
        co_return;
    }
    emit notice(failure ? QStringLiteral("Could not create template: ") + *failure
                        : QStringLiteral("%1 template saved successfully.").arg(shape));
}

QCoro::Task<std::optional<EventModel>> DesignSetupController::save() {
    // A picker's answer still to come would be left out of what is saved.
    if (m_saving || m_picking) {
        co_return std::nullopt;
    }
    const QPointer<DesignSetupController> self(this);
    m_saving = true;
    emit changed();
    std::optional<EventModel> saved;
    std::optional<QString> failure;
    try {
        // Built inside the try, so an exception from turning the fields into a design is reported
        // like a failed write.
        const EventDesign design(m_design);
        if (m_edited) {
            // The change is made on a copy: m_edited keeps its earlier state if storing fails.
            const EventModel updated =
                m_edited->copyWith({.updatedAt = DateTime::nowLocal(), .design = design});
            co_await EventStorage::saveEvent(updated);
            saved = updated;
        } else {
            NewEvent request;
            request.eventName = m_details.eventName;
            request.clientName = m_details.clientName;
            request.eventDate = m_details.eventDate;
            request.collectPhoneNumber = m_details.collectPhoneNumber;
            request.saveLocation = m_details.saveLocation;
            request.design = design;
            saved = co_await EventStorage::createEvent(request);
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self) {
        // The event has been stored even though the controller is gone, so the caller still
        // receives it; members must not be touched from here.
        co_return saved;
    }
    m_saving = false;
    if (saved && m_edited) {
        // The next save then starts from the event as last stored, not from the one the screen was
        // opened with.
        m_edited = saved;
    }
    emit changed();
    if (failure) {
        emit notice(QStringLiteral("Could not save design: ") + *failure);
    }
    co_return saved;
}

} // namespace glimmora
