/*
 * Keeps one box layout and changes its direction instead of rebuilding it. Resizes, when the
 * threshold is positive, and setSideBySide both lead to arrange, which acts only when the mode
 * really changes. m_items remembers the stretch of each widget, because the layout itself is given
 * 0 while they are stacked.
 */
#include "ui/kit/responsive_row.h"

#include <QBoxLayout>
#include <QResizeEvent>

namespace glimmora {

ResponsiveRow::ResponsiveRow(int threshold, int spacing, QWidget* parent)
    : QWidget(parent), m_threshold(threshold),
      m_layout(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
}

void ResponsiveRow::addWidget(QWidget* widget, int stretch) {
    m_items.append({widget, stretch});
    m_layout->addWidget(widget, m_sideBySide ? stretch : 0);
    m_layout->setAlignment(widget, sideAlignment());
}

void ResponsiveRow::setTopAligned(bool topAligned) {
    m_topAligned = topAligned;
    for (const auto& item : m_items) {
        m_layout->setAlignment(item.first, sideAlignment());
    }
}

Qt::Alignment ResponsiveRow::sideAlignment() const {
    return m_sideBySide && m_topAligned ? Qt::AlignTop : Qt::Alignment();
}

void ResponsiveRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_threshold > 0) {
        // The limit is inclusive: with a threshold of 600, a width of 600 is side by side and 599
        // is stacked.
        arrange(event->size().width() >= m_threshold);
    }
}

void ResponsiveRow::arrange(bool sideBySide) {
    if (sideBySide == m_sideBySide) {
        return;
    }
    m_sideBySide = sideBySide;
    m_layout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    for (const auto& [widget, stretch] : m_items) {
        m_layout->setStretchFactor(widget, sideBySide ? stretch : 0);
        m_layout->setAlignment(widget, sideAlignment());
    }
    // Sent last, so a slot finds the new direction, stretches and alignments already set.
    emit arrangementChanged(sideBySide);
}

} // namespace glimmora
