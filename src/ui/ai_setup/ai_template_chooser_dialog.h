#pragma once

#include "ui/kit/themed_dialog.h"

#include <QList>

#include <functional>

class QAbstractButton;
class QGridLayout;

namespace glimmora {

class AiTemplateTile;

// The template chooser: the library's templates in a grid, those already used by a style
// dimmed. Choosing one closes the dialog with its id; the close button closes it without one.
class AiTemplateChooserDialog : public ThemedDialog {
    Q_OBJECT

public:
    static constexpr int maxWidth = 980;
    static constexpr int maxHeight = 720;

    // `isAdded` tells whether a template is already the template of a style.
    AiTemplateChooserDialog(const std::function<bool(const QString&)>& isAdded,
                            QWidget* parent = nullptr);

    const QList<AiTemplateTile*>& tiles() const { return m_tiles; }
    AiTemplateTile* tile(const QString& templateId) const;
    QAbstractButton* closeButton() const { return m_close; }
    // The template chosen; empty until one is.
    const QString& chosen() const { return m_chosen; }

    // Fits the dialog into the window it opens over, at most 980 by 720.
    void fitTo(const QSize& available);

signals:
    void templateChosen(const QString& templateId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    QList<AiTemplateTile*> m_tiles;
    QGridLayout* m_grid;
    QAbstractButton* m_close = nullptr;
    QString m_chosen;
    int m_columns = 0;
};

} // namespace glimmora
