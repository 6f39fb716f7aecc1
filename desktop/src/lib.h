#pragma once

// The program's start-up: from the entry point to the window shell's event loop.

namespace korvalis {

// Assembles the application (page-load hook, command handler, the context built once
// from the fixed configuration) and runs the shell's event loop on the calling thread.
// Returns once the last window has been closed. A start-up failure prints one English
// line on standard error and ends the process with status 101.
void run();

}  // namespace korvalis
