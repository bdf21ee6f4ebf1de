// What the demo driver's subcommands share (tests/demo_driver.cpp and
// tests/demo/demo_install.cpp).
#pragma once

#include "setup_orvane.h"

#include "test_env.h"

// Starts the installer and waits until its window takes input. NULL, with the
// reason on standard error and the process ended, when it does not come up.
HWND open_installer(const std::wstring &exe, PROCESS_INFORMATION *pi);

// Closes the window (a question whether to cancel an install still running
// is answered Yes) and waits for the process to end.
void close_installer(PROCESS_INFORMATION *pi, HWND wnd);

// Brings the window to the front, lets it paint and saves it as a PNG,
// printing where.
bool snap(HWND wnd, const std::wstring &png);

// demo_driver install (tests/demo/demo_install.cpp).
int demo_install(const std::wstring &exe, const std::wstring &iso, const std::wstring &folder,
                 const std::wstring &pictures);
