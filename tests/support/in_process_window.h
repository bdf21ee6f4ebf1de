// The installer's main window inside a test program, brought up as wWinMain
// brings it up but on the caller's thread, which then handles its messages
// (ui_pump). For programs that link the installer's code.
#pragma once

#include "setup_orvane.h"

#include <functional>

// Common controls, COM, the screen DPI, the fonts and the window class once per
// process; then every state and request global back to a fresh start, and a
// new main window. NULL when the class or the window cannot be made.
HWND window_open_in_process();

// Destroys the window if it is still there, waits for an install attempt that
// it started, frees the log and status strings still queued for it, closes the
// job that a test gave it and goes back to English.
void window_close_in_process();

// Runs fn on a thread of its own, as the worker would, while this thread
// handles the window's messages (a question box needs them). False when fn
// has not ended in time; the thread is still waited for, so that it never
// outlives the caller's stack.
bool as_worker(const std::function<void()> &fn, DWORD timeout_ms = 60000);
