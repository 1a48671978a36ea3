#pragma once

#include <QList>
#include <QWidget>

class QBoxLayout;

namespace glimmora {

// Lays its widgets side by side, in proportion to their stretch, when it is at least
// `threshold` wide, and one above the other in the same order when narrower. With a threshold of
// 0 the screen decides, through setSideBySide (when the rule is about the screen's width).
class ResponsiveRow : public QWidget {
    Q_OBJECT

public:
    explicit ResponsiveRow(int threshold, int spacing, QWidget* parent = nullptr);

    void addWidget(QWidget* widget, int stretch = 1);
    bool isSideBySide() const { return m_sideBySide; }
    void setSideBySide(bool sideBySide) { arrange(sideBySide); }

signals:
    void arrangementChanged(bool sideBySide);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool sideBySide);

    int m_threshold;
    QBoxLayout* m_layout;
    QList<QPair<QWidget*, int>> m_items;
    bool m_sideBySide = false;
};

} // namespace glimmora
