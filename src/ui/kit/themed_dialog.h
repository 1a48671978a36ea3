#pragma once

#include <QDialog>

namespace glimmora {

// The frame of every dialog of the operator screens: a card of the theme's surface with its
// border and rounded corners, drawn in place of the window's flat background and frame.
class ThemedDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int cornerRadius = 16;

    explicit ThemedDialog(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace glimmora
