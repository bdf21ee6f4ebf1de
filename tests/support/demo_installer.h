// The installer built with the demo payload (tests/demo), driven through its
// real window as a player would: started with the demo build made fast, the
// fields filled in, Install pressed and every box answered. The prefix needs
// the real Windows tar.exe and the stand-in for Microsoft's vswhere.exe
// (demo_standins).
#pragma once

#include "test_env.h"

#include <string>
#include <utility>
#include <vector>

// The Build Tools that the vswhere stand-in reports, and its state for them.
extern const std::wstring k_demo_vs;
std::string demo_vs_found_state();

// For as long as this lives: a vswhere.exe that finds the Build Tools (nothing
// is downloaded). placed is false unless the system tar.exe is the real one too.
struct demo_standins {
    bool placed;
    demo_standins();
    ~demo_standins();
};

// The world of one whole-install test: the stand-ins placed, the shell state
// (registry, Start menu, desktop) reset, COM for reading shortcuts, and a
// fresh scratch folder named by prefix and the test, with the install folder
// (not made) and a copy of the demo ISO in it.
struct demo_install_world {
    std::wstring scratch, dir, iso, scenario, menu, desktop_link;
    demo_standins standins;
    void set_up(const std::wstring &prefix, const std::wstring &demo_iso);
    void tear_down();
};

struct demo_installer {
    std::wstring exe; // the installer to start
    std::vector<std::pair<std::wstring, const wchar_t *>> env_extra; // more environment changes
    PROCESS_INFORMATION pi = {};
    HWND wnd = NULL, go = NULL;
    std::vector<std::wstring> questions; // texts of the Yes/No boxes answered

    ~demo_installer() { end(); }

    // The environment of a start: the demo fast and quiet, Python variables
    // that the installer must clear or replace for its children, env_extra.
    std::wstring environment() const;
    // Starts exe with that environment; waits for its window.
    void start();
    void fill(const std::wstring &iso_text, const std::wstring &folder, bool desktop = true);
    std::wstring text_of(int id) const;
    std::wstring pane() const;
    // Presses Install (or Retry) and waits for Play or Retry. Yes/No boxes are
    // answered with answer; the final box of a success is checked and closed.
    // Returns true for the Installed state.
    bool press_and_wait(int answer = IDYES);
    // Closes the window, which must end the process with code 0.
    void close_window();
    // Ends the process in whatever state it is (a question to cancel a
    // running install is answered Yes) and closes its handles.
    void end();
};
