#pragma once

#include "event/photo_shape.h"

#include <QWidget>

#include <optional>

namespace glimmora {

class LoadedPicture;

// One fact of a design: a 64×64 thumbnail beside a small grey label and a bold value of at most
// two lines. The thumbnail is the image file decoded small off the UI thread, an icon when there
// is no image, or a broken-image icon when the file cannot be read.
class DesignInfoTile : public QWidget {
    Q_OBJECT

public:
    enum class Fit { Fill, Contain };

    static constexpr int thumbnailSide = 64;

    explicit DesignInfoTile(const QString& label, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const { return m_value; }
    QString label() const { return m_label; }
    // Fill covers the square and crops; Contain fits the whole picture in it.
    void setImage(const std::optional<QString>& path, Fit fit);
    // Shown when there is no image.
    void setIcon(const QString& iconName);
    // Without a picture, the shape's own outline stands for it instead of the icon.
    void setShape(std::optional<PhotoShape> shape);
    std::optional<PhotoShape> shape() const { return m_shape; }

    // The value as painted at the current width: wrapped, the second line elided if need be.
    QStringList valueLines() const;

    bool showsBrokenImage() const;
    bool hasThumbnail() const;
    // The decoded thumbnail's size in pixels; empty without one.
    QSize thumbnailPixelSize() const;
    bool isLoading() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The thumbnail of the current image arrived or could not be made.
    void imageSettled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF thumbnailRect() const;
    int textWidth() const;
    void paintThumbnail(QPainter& p, const QRectF& box);

    QString m_label;
    QString m_value;
    QString m_iconName;
    std::optional<QString> m_path;
    Fit m_fit = Fit::Fill;
    std::optional<PhotoShape> m_shape;
    LoadedPicture* m_picture;
};

} // namespace glimmora
