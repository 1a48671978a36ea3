/*
 * Keeps the full text apart from the shown one, so each resize elides afresh from the original.
 */
#include "ui/kit/elided_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace glimmora {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Ignored, because the size hint follows the shown text and would otherwise influence the
    // width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    m_fullText = text;
    setToolTip(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(0, width())));
}

} // namespace glimmora
