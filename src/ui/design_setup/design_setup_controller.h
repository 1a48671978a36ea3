#pragma once

#include "event/event_design.h"
#include "event/event_model.h"
#include "event/new_event_details.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace glimmora {

class FileDialogs;

// What a new event is created with once its design is saved.
// The design setup's values and sequences, without widgets: pictures picked and removed, the
// built-in frames, shape templates, texts, and the save that creates or updates the event.
class DesignSetupController : public QObject {
    Q_OBJECT

public:
    enum class Picture {
        Background,
        Logo,
        Frame,
        CustomShape,
    };

    // Y adjustments are kept within this many text units: far beyond any design, and small
    // enough that no picture grows to gigabytes.
    static constexpr double maxYAdjustment = 1000;
    static inline const QString builtInFramesFolder = QStringLiteral(".glimmora_builtin_frames");

    // Creating when `edited` is nothing.
    DesignSetupController(NewEventDetails details, std::optional<EventModel> edited,
                          std::shared_ptr<FileDialogs> dialogs, QObject* parent = nullptr);

    bool isCreating() const { return !m_edited; }
    const NewEventDetails& details() const { return m_details; }
    const EventDesign::Fields& design() const { return m_design; }
    // The design's shape, as the design draws it.
    PhotoShape shape() const { return m_shape; }
    const std::optional<QString>& selectedBuiltInFrame() const { return m_builtInFrame; }
    // The frame picture's size, read once for the page and its preview: nothing without a
    // frame, while the frame is read, and for a frame that cannot be read.
    const std::optional<QSize>& frameSize() const { return m_frameSize; }
    int imageRevision() const { return m_imageRevision; }
    bool isSaving() const { return m_saving; }
    // A file picker is open; its answer is still to come.
    bool isPicking() const { return m_picking; }
    // Back leaves the screen without saving; not while a save runs, nor while a picker is open
    // (its answer would be lost).
    bool canGoBack() const { return !m_saving && !m_picking; }

    // The window the pickers open over, modal to it; asked each time a picker opens.
    void setDialogParent(std::function<QWidget*()> parent) { m_dialogParent = std::move(parent); }

    void setShape(PhotoShape shape);
    void setNameFont(const QString& font);
    void setMessageFont(const QString& font);
    void setNameColor(const QString& color);
    void setMessageColor(const QString& color);
    // The field's text read as a decimal number: 0 when it is not one (or not finite), kept
    // within ±maxYAdjustment.
    void setNameYAdjustmentText(const QString& text);
    void setMessageYAdjustmentText(const QString& text);
    static double readYAdjustment(const QString& text);

    // "Custom shape • 1000 × 1000 px • 1:1" or "{shape} • 1000 × 1000 px • 1:1".
    QString shapeLine() const;
    bool canImportCustomShape() const;
    bool canDownloadTemplate() const;
    // "{slug}_1000x1000.png".
    static QString templateFileName(const QString& shape);

    // One picker at a time: asked while one is open, these do nothing.
    QCoro::Task<> pickPicture(Picture picture);
    void removePicture(Picture picture);
    QCoro::Task<> selectBuiltInFrame(QString assetKey);
    QCoro::Task<> downloadShapeTemplate();
    // Creates the event, or stores the edited one, once; a second press while a save runs does
    // nothing, nor does a press while a picker is open. Gives the saved event, or nothing
    // after a failure (shown as a notice).
    QCoro::Task<std::optional<EventModel>> save();

signals:
    void changed();
    // The frame was read, or could not be, for the current frame path.
    void frameSizeSettled();
    void notice(const QString& message);

private:
    void setPicture(Picture picture, std::optional<QString> path);
    void updateFrameSize();
    QCoro::Task<> readFrameSize(QString path, QString key);
    QWidget* dialogParent() const;
    void setPicking(bool picking);

    NewEventDetails m_details;
    std::optional<EventModel> m_edited;
    std::shared_ptr<FileDialogs> m_dialogs;
    std::function<QWidget*()> m_dialogParent;
    EventDesign::Fields m_design;
    PhotoShape m_shape = EventDesign().shape();
    std::optional<QString> m_builtInFrame;
    // The frame path and image revision the frame size is for.
    QString m_frameFor;
    std::optional<QSize> m_frameSize;
    int m_imageRevision = 0;
    bool m_saving = false;
    bool m_picking = false;
};

} // namespace glimmora
