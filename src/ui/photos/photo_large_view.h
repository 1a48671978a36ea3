#pragma once

#include "ui/photos/photo_entry.h"

#include <QWidget>

class QLabel;

namespace glimmora {

class DashboardButton;
class LoadedPicture;

// One photo large over the photos screen, with its guest's whole name and message and the
// moderation buttons. Left and right (or up and down) go to the previous and next photo, H and
// A moderate as on the grid, Escape closes. It asks the page for all of these; the page answers
// with showPhoto().
class PhotoLargeView : public QWidget {
    Q_OBJECT

public:
    // Covers `host` and follows its size; hidden until a photo is shown.
    explicit PhotoLargeView(QWidget* host);

    void showPhoto(const PhotoEntry& entry, PhotoStatus status, const QString& timeText,
                   bool hasPrevious, bool hasNext);
    const QString& fileName() const { return m_fileName; }
    QString nameText() const;
    QString messageText() const;
    QRect pictureBox() const;
    const LoadedPicture& picture() const { return *m_picture; }

signals:
    void previousRequested();
    void nextRequested();
    void hideRequested(const QString& fileName);
    void approveRequested(const QString& fileName);
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_side = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_time = nullptr;
    DashboardButton* m_hide = nullptr;
    DashboardButton* m_approve = nullptr;
    DashboardButton* m_previous = nullptr;
    DashboardButton* m_next = nullptr;
    DashboardButton* m_close = nullptr;
    LoadedPicture* m_picture = nullptr;
    QString m_fileName;
    bool m_hidden = false;
};

} // namespace glimmora
