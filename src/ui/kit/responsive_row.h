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
    // Side by side, a shorter widget keeps to the top (fields whose neighbour shows an error)
    // instead of being stretched to the row's height (cards).
    void setTopAligned(bool topAligned);

signals:
    void arrangementChanged(bool sideBySide);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool sideBySide);
    Qt::Alignment sideAlignment() const;

    int m_threshold;
    QBoxLayout* m_layout;
    QList<QPair<QWidget*, int>> m_items;
    bool m_sideBySide = false;
    bool m_topAligned = false;
};

} // namespace glimmora
