#pragma once

#include <functional>
#include <optional>

#include "window/main_window.hpp"

namespace dm {

using WindowEventSink = std::function<void(WindowEvent, std::optional<Control>)>;

// A window toolkit as the program's start and end see it.
class Toolkit {
public:
    virtual ~Toolkit() = default;
    virtual void initialise() = 0;
    // The platform pieces; they exist before the window does.
    virtual Platform platform() = 0;
    // Creates the window and its controls, raises `created` through `events`
    // (which runs to completion), then shows the window centred. Every later
    // event of the window goes to `events` too. false: the window could not
    // be created (the toolkit has reported it).
    virtual bool loadWindow(WindowEventSink events) = 0;
    // Runs until the window is gone.
    virtual void runMessageLoop() = 0;
};

// The entry point every front end calls; returns the exit code.
int programMain(Toolkit& toolkit);

}  // namespace dm
