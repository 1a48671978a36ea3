#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QList>
#include <QTest>
#include <QWidget>

namespace glimmora::test {

// The widgets Tab visits on a shown, active window, in order, once round.
inline QList<QWidget*> tabStops(QWidget* window, int most = 80) {
    QList<QWidget*> stops;
    for (int i = 0; i < most; ++i) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(from, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || stops.contains(now)) {
            break;
        }
        stops.append(now);
    }
    return stops;
}

// A stop the operator cannot see take the keyboard: a scroll area itself, a hidden widget.
inline QString invisibleTabStop(QWidget* window) {
    for (QWidget* stop : tabStops(window)) {
        if (qobject_cast<QAbstractScrollArea*>(stop) || !stop->isVisible()) {
            return QStringLiteral("%1 \"%2\"")
                .arg(stop->metaObject()->className(), stop->objectName());
        }
    }
    return {};
}

} // namespace glimmora::test
