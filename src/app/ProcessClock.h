#pragma once
// The time since this process was started, for the log lines that say when each scene was
// first on screen ("Displayed MainMenu +87 ms"): from the kernel's start, so that the dynamic
// linker's work and the program's static set-up are counted as a player waits for them.

namespace rs {

/// Seconds since the kernel started this process.
double SinceProcessStart();

} // namespace rs
