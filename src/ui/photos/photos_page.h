#pragma once

#include "ui/photos/photos_controller.h"

#include <QWidget>

class QLabel;
class QListView;
class QMenu;

namespace glimmora {

class BackButton;
class DashboardButton;
class ElidedLabel;
class PhotoLargeView;
class PhotoThumbnails;
class PhotoTileDelegate;
class ScreenNotices;
class ToggleSwitch;

// Every photo of an event, newest first, moderated by mouse or keyboard: the arrows move, H
// hides or shows the selected photo, A approves it, Enter or a double click shows it large,
// Escape goes back. The selection bar and the tiles' context menu hold the same actions. A thin
// page over its controller.
class PhotosPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxBodyWidth = 1600;
    static constexpr Qt::Key hideKey = Qt::Key_H;
    static constexpr Qt::Key approveKey = Qt::Key_A;

    PhotosPage(QString eventId, QString eventName, QString eventFolder,
               PhotosController::ModerationChanged moderationChanged, QWidget* parent = nullptr);

    PhotosController& controller() { return *m_controller; }
    PhotoThumbnails* thumbnails() const { return m_thumbnails; }
    PhotoTileDelegate* tiles() const { return m_delegate; }
    QListView* view() const { return m_view; }
    ToggleSwitch* approvalSwitch() const { return m_approval; }
    BackButton* backButton() const { return m_back; }
    PhotoLargeView* largeView() const { return m_large; }
    bool showsLargeView() const;
    // The menu a right click on the photo opens; the caller owns it.
    QMenu* contextMenuFor(const QString& fileName);
    ScreenNotices* notices() const { return m_notices; }
    // The line about a damaged moderation file; empty while there is none.
    QString damagedText() const;
    QString summaryText() const;
    // The selected photo's file name; empty without one.
    QString currentPhoto() const;
    bool showsEmptyState() const;

signals:
    void backRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshSelection();
    void openLargeView();
    void closeLargeView();
    void refreshLargeView();
    void step(int rows);
    void toggleHidden(const QString& fileName);
    void approve(const QString& fileName);
    void keepSelection();
    // As many tiles as fit in a row, widened to fill it.
    void fitTiles();

    PhotosController* m_controller;
    PhotoThumbnails* m_thumbnails;
    PhotoTileDelegate* m_delegate = nullptr;
    BackButton* m_back = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_damaged = nullptr;
    ToggleSwitch* m_approval = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_empty = nullptr;
    QListView* m_view = nullptr;
    ElidedLabel* m_selected = nullptr;
    DashboardButton* m_viewButton = nullptr;
    DashboardButton* m_hideButton = nullptr;
    DashboardButton* m_approveButton = nullptr;
    PhotoLargeView* m_large = nullptr;
    bool m_largeOpen = false;
    ScreenNotices* m_notices = nullptr;
    QString m_keptPhoto;
};

} // namespace glimmora
