#pragma once

namespace ombrel::platform
{
/** Runs the framework's web view process (`engineMain`, given the arguments the framework started it
    with) under a small supervisor, and returns the supervisor's exit code.

    The framework's side of the view blocks its caller on this process: it waits for it to exit when a
    view is destroyed (for ever when the process ends by a signal, including its own SIGTERM after a
    slow quit), its reader thread spins for ever once the process's pipe is closed (the view then can
    no longer be destroyed), and the view's creation waits for the first message. The supervisor keeps
    all of that bounded: it relays the engine's messages to the application, always ends with a normal
    exit (on SIGTERM too), keeps the pipe to the application open when the engine dies on its own
    until the application lets the view go, and closes it at once when the engine dies before its
    first message. The engine goes with the supervisor, and the supervisor with the application. */
int runSupervisedWebViewChild (int argc, const char* argv[], int (*engineMain) (int, const char*[]));
} // namespace ombrel::platform
