#pragma once

// The launcher's start, in its one order: the platform and the edition first, then Qt, the
// application's set-up, the one-launcher claim, the window, its remembered place, and the main
// loop. The program, the start-up benchmark and the tests' probes all start through here, so
// what they measure and check is the start a player gets.

#include "gui/server_list/build_endpoint.h"
#include "gui/server_list/fetch.h"

#include <QString>
#include <functional>

namespace duskpine {

class Launcher;
class SingleInstance;

struct StartOptions {
    // Where the list comes from: the build's endpoint unless a probe points elsewhere.
    server_list::Endpoint endpoint = build_endpoint();
    // The one-launcher endpoint; empty: the running user's own for the edition.
    QString instance_name;
    // A launcher was running already and has been asked to come to the front; this start ends.
    std::function<void()> handed_over;
    // The window is built and placed, and is about to be shown.
    std::function<void(Launcher&, SingleInstance&)> before_show;
    bool minimized = false;
};

// Starts the launcher and runs it until its window is closed; returns the exit status. `argv`
// is main's: only the program's name is read, no option.
int start_launcher(char* argv[], const StartOptions& options = {});

} // namespace duskpine
