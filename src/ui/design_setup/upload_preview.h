#pragma once

#include "ui/kit/focus_ring_button.h"

#include <optional>

class QAbstractButton;

namespace glimmora {

class LoadedPicture;

// A design picture's box: its icon and label while empty, else the picture (decoded off the UI
// thread at the box's size, again when the box changes) with a round × that removes it. A
// click elsewhere picks a picture.
class UploadPreview : public FocusRingButton {
    Q_OBJECT

public:
    enum class Fit {
        Cover,
        Contain,
    };

    static constexpr int boxHeight = 88;

    UploadPreview(const QString& label, const QString& iconName, Fit fit,
                  QWidget* parent = nullptr);

    // The picture is read again whenever the revision changes, even at the same path.
    void setPicture(const std::optional<QString>& path, int revision);
    const std::optional<QString>& path() const { return m_path; }
    bool hasImage() const;
    QAbstractButton* removeButton() const { return m_remove; }
    const LoadedPicture* picture() const { return m_picture; }

signals:
    void pickRequested();
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_label;
    QString m_iconName;
    Fit m_fit;
    std::optional<QString> m_path;
    int m_revision = -1;
    LoadedPicture* m_picture;
    QAbstractButton* m_remove;
};

} // namespace glimmora
