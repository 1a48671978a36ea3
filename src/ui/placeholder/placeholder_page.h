#pragma once

#include <QWidget>

class QLabel;

namespace glimmora {

class BackButton;

// Stands in for a screen that has not landed yet: a top bar with an optional
// back control and a title, and a short message in the middle.
class PlaceholderPage : public QWidget {
    Q_OBJECT

public:
    PlaceholderPage(const QString& title, const QString& message, bool showBack = true,
                    QWidget* parent = nullptr);

    QString title() const;
    QString message() const;
    // nullptr when built without a back control.
    BackButton* backButton() const { return m_back; }

signals:
    void backRequested();

private:
    QLabel* m_titleLabel = nullptr;
    QLabel* m_messageLabel = nullptr;
    BackButton* m_back = nullptr;
};

} // namespace glimmora
