#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace glimmora {

// A labelled text input with an icon and a hint, and the error under it when there is one.
class CreateTextField : public QWidget {
    Q_OBJECT

public:
    CreateTextField(const QString& label, const QString& hint, const QString& iconName,
                    QWidget* parent = nullptr);

    QLineEdit* input() const { return m_input; }
    QString text() const;
    void setError(const QString& error);
    QString error() const;

signals:
    void textEdited(const QString& text);

private:
    void restyle();

    QLineEdit* m_input;
    QLabel* m_error;
};

} // namespace glimmora
