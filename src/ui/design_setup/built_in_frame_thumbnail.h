#pragma once

#include "ui/kit/focus_ring_button.h"

namespace glimmora {

class LoadedPicture;

// One built-in frame to choose: the asset fitted in its box, "Frame n" under it, and a check
// mark while it is the design's frame.
class BuiltInFrameThumbnail : public FocusRingButton {
    Q_OBJECT

public:
    static constexpr int boxHeight = 112;

    BuiltInFrameThumbnail(const QString& assetKey, int number, QWidget* parent = nullptr);

    const QString& assetKey() const { return m_assetKey; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override { return {140, boxHeight + 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_assetKey;
    int m_number;
    bool m_selected = false;
    LoadedPicture* m_picture;
};

} // namespace glimmora
