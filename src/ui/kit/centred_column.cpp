/*
 * Keeps a vertical stack of widgets no wider than a limit and centred in its area. CentredColumn
 * fills the stack, while a private outer layout sizes and places that stack, answering size and
 * height questions for the capped width plus the insets. New insets pass through setInsets(),
 * which applies them at once.
 */
#include "ui/kit/centred_column.h"

#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace glimmora {

namespace {

// Lays one inner layout out at most `maxWidth` wide, in the middle of the room it is given less
// the insets; the odd pixel of the room goes to the right.
class CentredLayout : public QLayout {
public:
    CentredLayout(int maxWidth, QLayout* inner, QWidget* parent)
        : QLayout(parent), m_maxWidth(maxWidth), m_inner(inner) {
        setContentsMargins(0, 0, 0, 0);
        addChildLayout(inner);
    }
    // Harmless after takeAt(), which hands the inner layout to the caller and clears the pointer.
    ~CentredLayout() override { delete m_inner; }

    void setInsets(int side, int top, int bottom) {
        m_side = side;
        m_top = top;
        m_bottom = bottom;
        invalidate();
    }

    void addItem(QLayoutItem*) override {}
    int count() const override { return m_inner ? 1 : 0; }
    QLayoutItem* itemAt(int index) const override { return index == 0 ? m_inner : nullptr; }
    QLayoutItem* takeAt(int index) override {
        if (index != 0 || !m_inner) {
            return nullptr;
        }
        QLayoutItem* taken = m_inner;
        m_inner = nullptr;
        return taken;
    }

    Qt::Orientations expandingDirections() const override {
        return Qt::Horizontal | (m_inner ? m_inner->expandingDirections() : Qt::Orientations());
    }
    QSize minimumSize() const override { return withInsets(m_inner->minimumSize()); }
    QSize sizeHint() const override {
        QSize hint = m_inner->sizeHint();
        // A hint wider than the cap would ask for room the column cannot use.
        hint.setWidth(std::min(hint.width(), m_maxWidth));
        return withInsets(hint);
    }
    bool hasHeightForWidth() const override { return m_inner && m_inner->hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        // The height depends on the column's width, not the area's: in an area 1000 wide, with
        // sides of 40 and a cap of 900, it is asked for 900.
        return m_inner->heightForWidth(columnWidth(width)) + m_top + m_bottom;
    }
    int minimumHeightForWidth(int width) const override {
        return m_inner->minimumHeightForWidth(columnWidth(width)) + m_top + m_bottom;
    }

    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        if (!m_inner) {
            return;
        }
        // For an area 1000 wide from 0, sides of 40 and a cap of 900, the room is 920 wide and the
        // column starts at 40 + 10 = 50.
        const QRect room = rect.adjusted(m_side, m_top, -m_side, -m_bottom);
        const int width = columnWidth(rect.width());
        m_inner->setGeometry(
            QRect(room.left() + (room.width() - width) / 2, room.top(), width, room.height()));
    }

private:
    int columnWidth(int width) const {
        // Zero when the two sides take up the whole width or more.
        return std::max(0, std::min(width - 2 * m_side, m_maxWidth));
    }
    QSize withInsets(QSize size) const { return size + QSize(2 * m_side, m_top + m_bottom); }

    int m_maxWidth;
    QLayout* m_inner;
    int m_side = 0;
    int m_top = 0;
    int m_bottom = 0;
};

} // namespace

CentredColumn::CentredColumn(int maxWidth, QWidget* parent)
    : QWidget(parent), m_maxWidth(maxWidth), m_stack(new QVBoxLayout()) {
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    // Built with the widget as parent, the layout installs itself there and is owned by it.
    // setInsets() gets it back through layout(), and its cast holds only while no other layout
    // replaces this one.
    new CentredLayout(maxWidth, m_stack, this);
}

void CentredColumn::addColumn(QWidget* column, int stretch, Qt::Alignment alignment) {
    column->setMaximumWidth(m_maxWidth);
    m_stack->addWidget(column, stretch, alignment);
}

void CentredColumn::addStretch(int stretch) {
    m_stack->addStretch(stretch);
}

void CentredColumn::setInsets(int side, int top, int bottom) {
    auto* centred = static_cast<CentredLayout*>(layout());
    centred->setInsets(side, top, bottom);
    // Laid out again at once: a screen that changes its insets while resized never shows a
    // frame with the old ones.
    centred->activate();
}

} // namespace glimmora
