#pragma once

namespace ombrel
{
/** What the system keyring's store fails `save` with where no Secret Service runs at all: there, nothing can have
    been saved (a load finds no session and a clear has nothing to remove), and a sign-in lasts until the program
    quits. The window shows it once, as information rather than as an error. */
inline constexpr const char* sessionNotKeptText =
    "You are signed in until you quit. No system keyring is running, so this session will not be kept after quitting.";
} // namespace ombrel
