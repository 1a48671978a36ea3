#pragma once

#include <QImage>
#include <QWidget>

namespace glimmora {

class LoadedPicture;

// Shows its child through the operator's custom shape picture: the child stays visible only
// where the picture is opaque, the picture stretched independently in x and y over the
// child. Until the mask has loaded, and when it cannot be loaded, the child shows unmasked.
class CustomShapeMask : public QWidget {
    Q_OBJECT

public:
    // An empty `size` follows whatever room the widget is given.
    CustomShapeMask(const QString& maskPath, QWidget* child, QSize size = {},
                    QWidget* parent = nullptr);

    // Drops the held mask at once and loads the picture at `maskPath`.
    void setMaskPath(const QString& maskPath);
    QString maskPath() const;
    bool hasMask() const;
    QWidget* child() const { return m_child; }

    QSize sizeHint() const override;

signals:
    void maskChanged();
    // The load of the current mask path ended, whether or not it gave a mask.
    void maskSettled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMasked(bool masked);

    QWidget* m_child;
    QSize m_size;
    LoadedPicture* m_mask;
    QImage m_scaledMask; // the mask at the last painted size, in device pixels
};

} // namespace glimmora
