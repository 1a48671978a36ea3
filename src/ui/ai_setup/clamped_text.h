#pragma once

#include <QRgb>
#include <QWidget>

namespace glimmora {

// Wrapped text cut to a number of lines, the last one ending in an ellipsis when more is left.
// Also cuts a single line, as the style name on a card.
class ClampedText : public QWidget {
    Q_OBJECT

public:
    ClampedText(int maxLines, QRgb color, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    void setColor(QRgb color);
    QString fullText() const { return m_text; }
    // The lines as painted at the current width, for tests.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_maxLines;
    QRgb m_color;
    QString m_text;
};

} // namespace glimmora
