#pragma once

namespace glimmora {

// A screen that writes the event: the window asks it before anything (an update, a close) would
// interrupt a save.
class SavingScreen {
public:
    virtual ~SavingScreen() = default;

    virtual bool isSaving() const = 0;
};

} // namespace glimmora
