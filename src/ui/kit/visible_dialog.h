#pragma once

#include <QString>
#include <QWidget>

namespace glimmora {

// The dialog of type `Dialog` that `owner` shows, if any. Screens open their dialogs as their
// own children; `options` reaches further down for a window whose dialogs belong to a part of it.
template <typename Dialog>
Dialog* visibleDialog(const QWidget* owner,
                      Qt::FindChildOptions options = Qt::FindDirectChildrenOnly) {
    for (Dialog* dialog : owner->findChildren<Dialog*>(QString(), options)) {
        if (dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

} // namespace glimmora
