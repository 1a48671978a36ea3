#pragma once

#include <QWidget>

class QVBoxLayout;

namespace glimmora {

// A screen's content column: at most `maxWidth` wide and centred in a wider area, at least
// `side` from either edge. The room beside the column is no part of its size hints: a scroll
// area around it sizes it, and asks its height, for the column alone.
class CentredColumn : public QWidget {
    Q_OBJECT

public:
    explicit CentredColumn(int maxWidth, QWidget* parent = nullptr);

    // Adds `column` below what was added before; `stretch` and `alignment` as for
    // QBoxLayout::addWidget.
    void addColumn(QWidget* column, int stretch = 0, Qt::Alignment alignment = {});
    // Room above or below the column, shared by stretch.
    void addStretch(int stretch);
    // The least room at either side, and the fixed room above and below.
    void setInsets(int side, int top, int bottom);
    int maxWidth() const { return m_maxWidth; }

private:
    int m_maxWidth;
    QVBoxLayout* m_stack;
};

} // namespace glimmora
