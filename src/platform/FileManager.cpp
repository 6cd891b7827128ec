#include "platform/FileManager.h"

#include <cerrno>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace ombrel
{

bool showInFileManager (const juce::File& target)
{
    const auto folder = target.isDirectory() ? target : target.getParentDirectory();
    if (! folder.isDirectory())
        return false;

    // Everything the children use is prepared before forking: after fork only async-signal-safe calls.
    const std::string path = folder.getFullPathName().toStdString();
    char program[] = "xdg-open";
    char* const argv[] = { program, const_cast<char*> (path.c_str()), nullptr };

    const pid_t child = fork();
    if (child < 0)
        return false;

    if (child == 0)
    {
        // The middle child starts the opener in a session of its own and leaves at once, so the opener is
        // adopted by init and never lingers as a zombie of ours.
        setsid();
        const pid_t opener = fork();
        if (opener == 0)
        {
            execvp (program, argv);
            _exit (127);
        }
        _exit (opener < 0 ? 1 : 0);
    }

    int status = 0;
    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return false;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

} // namespace ombrel
