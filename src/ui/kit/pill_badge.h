#pragma once

#include <QColor>
#include <QWidget>

namespace glimmora {

// A small coloured pill with a dot and an upper-case word, e.g. the AI card's "ENABLED" or
// "DISABLED"; the look of the event status badge too.
class PillBadge : public QWidget {
    Q_OBJECT

public:
    PillBadge(const QString& text, const QColor& color, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setColor(const QColor& color);
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Shared with the badges that paint the same pill.
    static QFont textFont(const QFont& base);
    static QSize sizeFor(const QString& text, const QFont& base);
    static void paint(QPainter& p, const QRect& area, const QString& text, const QColor& color,
                      const QFont& base);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

} // namespace glimmora
