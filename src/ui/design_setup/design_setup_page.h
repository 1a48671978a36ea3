/*
 * Puts the event's design choices on one screen and gives callers access to the widgets that make
 * it up. The page works through a DesignSetupController and leaves navigation to its owner through
 * two signals, one for going back and one carrying the saved event. The accessors return members
 * as they stand, so most results are null until the corresponding widget has been assigned.
 */
#pragma once

#include "ui/design_setup/design_setup_controller.h"
#include "ui/kit/saving_screen.h"

#include <QList>
#include <QWidget>

// Forward declarations are enough because the header only holds pointers to these classes. Code
// that calls into such a widget must include its own header.
class QBoxLayout;
class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace glimmora {

class BackButton;
class BuiltInFrameThumbnail;
class DashboardButton;
class DesignPreview;
class ResponsiveRow;
class ScreenNotices;
class ShapeButton;
class TextSettingGroup;
class UploadPreview;

// "Event Design Setup": the wall background, logo, photo shape, frame and texts of an event,
// with the live preview. Saving creates the event (then AI setup) or hands the edited event
// back.
class DesignSetupPage : public QWidget, public SavingScreen {
    Q_OBJECT

public:
    // In logical pixels. A page 1920 wide leaves 540 beside the content, or 270 on each side when
    // centred.
    static constexpr int maxContentWidth = 1380;

    // An empty `edited` means a new event, while a filled one is the event being changed.
    // `dialogs` is shared, so the caller may let go of its own reference.
    DesignSetupPage(NewEventDetails details, std::optional<EventModel> edited,
                    std::shared_ptr<FileDialogs> dialogs, QWidget* parent = nullptr);

    // Dereferences without a check. m_controller is the one pointer here with no default value, so
    // the constructor has to set it before anything can call this.
    DesignSetupController& controller() { return *m_controller; }
    bool isSaving() const override;
    BackButton* backButton() const { return m_back; }
    DashboardButton* saveButton() const { return m_save; }
    DesignPreview* preview() const { return m_preview; }
    QList<ShapeButton*> shapeButtons() const { return m_shapes; }
    // The returned list is a snapshot: later changes to m_frames do not reach a copy the caller
    // kept.
    QList<BuiltInFrameThumbnail*> frameThumbnails() const { return m_frames; }
    DashboardButton* importButton() const { return m_import; }
    DashboardButton* downloadButton() const { return m_download; }
    UploadPreview* upload(DesignSetupController::Picture picture) const;
    TextSettingGroup* nameGroup() const { return m_nameGroup; }
    TextSettingGroup* messageGroup() const { return m_messageGroup; }
    QString canvasLine() const;
    bool isSideBySide() const { return m_sideBySide; }
    QScrollArea* settingsScroll() const { return m_settingsScroll; }
    // The heading, subtitle and workspace: at most maxContentWidth wide, centred.
    QWidget* content() const { return m_content; }
    ScreenNotices* notices() const { return m_notices; }

signals:
    void backRequested();
    // The event was created (go on to AI setup) or the edited event saved.
    void saved(const glimmora::EventModel& event);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeCard(const QString& title, const QString& icon, QVBoxLayout** body);
    QWidget* makeSettings();
    void rebuildFrames();
    void rebuildPreview();
    void refresh();
    void arrange(bool sideBySide);
    void keepSettingsWhole();

    DesignSetupController* m_controller;
    BackButton* m_back = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_workspace = nullptr;
    QBoxLayout* m_workspaceLayout = nullptr;
    QScrollArea* m_settingsScroll = nullptr;
    QWidget* m_settings = nullptr;
    QWidget* m_previewColumn = nullptr;
    QVBoxLayout* m_previewLayout = nullptr;
    DesignPreview* m_preview = nullptr;
    int m_previewRevision = -1;
    UploadPreview* m_background = nullptr;
    UploadPreview* m_logo = nullptr;
    UploadPreview* m_frame = nullptr;
    QList<ShapeButton*> m_shapes;
    QLabel* m_shapeLine = nullptr;
    DashboardButton* m_import = nullptr;
    DashboardButton* m_download = nullptr;
    QWidget* m_builtIn = nullptr;
    QGridLayout* m_frameRow = nullptr;
    QList<BuiltInFrameThumbnail*> m_frames;
    // Being optional, it can hold no shape at all, which stays distinct from every PhotoShape
    // value.
    std::optional<PhotoShape> m_framesShape;
    QLabel* m_canvasLine = nullptr;
    TextSettingGroup* m_nameGroup = nullptr;
    TextSettingGroup* m_messageGroup = nullptr;
    DashboardButton* m_save = nullptr;
    ScreenNotices* m_notices = nullptr;
    bool m_sideBySide = false;
};

} // namespace glimmora
