#pragma once

#include "ui/create_event/create_event_controller.h"

#include <QWidget>

#include <memory>

namespace glimmora {

class BackButton;
class CentredColumn;
class CreatePickerField;
class CreateTextField;
class DashboardButton;
class EventDateDialog;
class FileDialogs;
class ToggleSwitch;

// "Create Event": the new event's names, date, save location and phone choice, handed to the
// design setup screen. Nothing is written here but the remembered location.
class CreateEventPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int maxPanelWidth = 1040;

    explicit CreateEventPage(std::shared_ptr<FileDialogs> dialogs, QWidget* parent = nullptr);

    CreateEventController& controller() { return *m_controller; }
    BackButton* backButton() const { return m_back; }
    CreateTextField* eventNameField() const { return m_eventName; }
    CreateTextField* clientNameField() const { return m_clientName; }
    CreatePickerField* dateField() const { return m_date; }
    CreatePickerField* locationField() const { return m_location; }
    ToggleSwitch* phoneSwitch() const { return m_phone; }
    DashboardButton* createButton() const { return m_create; }
    // The date picker while it is open.
    EventDateDialog* dateDialog() const;

signals:
    void backRequested();
    // Every detail given: the design setup screen takes over.
    void designSetupRequested(const NewEventDetails& details);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void pickDate();

    std::shared_ptr<FileDialogs> m_dialogs;
    CreateEventController* m_controller;
    BackButton* m_back = nullptr;
    CentredColumn* m_canvas = nullptr;
    QWidget* m_panel = nullptr;
    CreateTextField* m_eventName = nullptr;
    CreateTextField* m_clientName = nullptr;
    CreatePickerField* m_date = nullptr;
    CreatePickerField* m_location = nullptr;
    ToggleSwitch* m_phone = nullptr;
    DashboardButton* m_create = nullptr;
};

} // namespace glimmora
