#pragma once

#include <QWidget>

class QLabel;

namespace glimmora {

class CreatePickerFace;
class DashboardButton;

// A labelled field that opens a picker: a date or a folder. With a button label the field has
// that button beside it, running the same picker.
class CreatePickerField : public QWidget {
    Q_OBJECT

public:
    CreatePickerField(const QString& label, const QString& iconName, const QString& placeholder,
                      const QString& buttonLabel = {}, QWidget* parent = nullptr);

    CreatePickerFace* face() const { return m_face; }
    DashboardButton* button() const { return m_button; }
    void setValue(const QString& value);
    QString value() const;
    void setError(const QString& error);
    QString error() const;

signals:
    void pickRequested();

private:
    CreatePickerFace* m_face;
    DashboardButton* m_button = nullptr;
    QLabel* m_error;
};

} // namespace glimmora
