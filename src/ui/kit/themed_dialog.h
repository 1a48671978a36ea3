#pragma once

#include <QDialog>
#include <QPointer>

#include <initializer_list>

class QLabel;
class QVBoxLayout;

namespace glimmora {

// The frame of every dialog of the operator screens: a card of the theme's surface with its
// border and rounded corners, drawn in place of the window's flat background and frame. While
// it is shown the window under it is dimmed, and the keyboard goes back where it was when it
// closes.
class ThemedDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int cornerRadius = 16;

    explicit ThemedDialog(QWidget* parent = nullptr);

protected:
    // Makes the dialog modal under `title` and gives its column: the dialogs' margins, the
    // title in their heading type, then whatever the dialog adds.
    QVBoxLayout* makeTitledColumn(const QString& title, int spacing = 14, int headingSize = 20);
    // Wrapped text under the title, in the muted colour.
    QLabel* addBodyText(QVBoxLayout* column, const QString& text);
    // The buttons at the right end of the last row, after a gap.
    static void addButtonRow(QVBoxLayout* column, std::initializer_list<QWidget*> buttons);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_dimming;
    QPointer<QWidget> m_returnFocus;
};

} // namespace glimmora
