// Paths and prefix state shared by the tests that run under Wine.
#pragma once

#include "ui_driver.h"

#include <string>
#include <vector>

// Where the build put things, as Windows paths (the Unix root is drive Z:).
std::wstring env_setup_exe();  // the installer under test
std::wstring env_bin_dir();    // test programs and stand-ins
std::wstring env_source_dir(); // the repository
std::wstring env_output_dir(); // build/ of the repository, for screenshots

// The interface language this run expects the program to choose, from
// ORVANE_EXPECT_LANG (CTest sets it with LC_ALL for the runs per language):
// its place in es, en, fr, de, it (the installer's UiLanguage), English when
// the run names none. *named, when given, says whether the run named one.
int env_expected_lang(bool *named = NULL);

// Text: the lines of a CR LF text (a last line without CR LF included), a
// UTF-8 file read as text (empty when it cannot be read), and a search.
std::vector<std::wstring> env_split_lines(const std::wstring &text);
std::wstring env_read_text(const std::wstring &path);
bool env_contains(const std::wstring &text, const std::wstring &part);

// Whether the process with this id has ended (or is gone) within the time.
bool env_process_ended(DWORD pid, DWORD timeout_ms);

// A fresh, empty scratch folder for one test: C:\orvane-tests\<name>.
std::wstring env_scratch(const std::wstring &name);

// Prefix state touched by installs, brought back to "nothing installed".
void env_reset_shell_state();
std::wstring env_programs_dir(); // the Start-menu Programs folder
std::wstring env_desktop_dir();

// Files.
bool env_write_file(const std::wstring &path, const std::string &bytes);
bool env_read_file(const std::wstring &path, std::string *bytes);
bool env_copy_file(const std::wstring &from, const std::wstring &to);
bool env_exists(const std::wstring &path);
bool env_is_dir(const std::wstring &path);
void env_remove_tree(const std::wstring &path);
bool env_make_dirs(const std::wstring &path);

// A shortcut as saved (COM initialised by the caller); ok is false when it
// cannot be read.
struct env_link {
    bool ok = false;
    std::wstring target, workdir, args;
};
env_link env_read_link(const std::wstring &path);

// The Unix path of a Windows path under this Wine; empty where there is none.
std::string env_unix_name(const std::wstring &path);

// A Unix symbolic link at link to target, made with /bin/ln (this Wine's
// CreateSymbolicLinkW makes none); Windows sees a reparse point. The target
// need not exist. False when the link does not show up.
bool env_make_unix_link(const std::wstring &link, const std::wstring &target);
void env_remove_unix_link(const std::wstring &link);

// Registry (per user).
bool env_reg_read_string(const wchar_t *key, const wchar_t *name, std::wstring *value, DWORD *type);
void env_reg_delete_tree(const wchar_t *key);

// The environment block of this process with some variables changed
// (value NULL removes one); double-NUL-terminated, for ui_start.
std::wstring env_block_with(const std::vector<std::pair<std::wstring, const wchar_t *>> &changes);

// Windows' tar.exe: the test command puts the real one (libarchive's bsdtar,
// built from Debian's source) into the prefix's system folder. The scripted
// stand-in takes its place only where a test needs a record of how it was
// run; env_hide_tar leaves no tar at all. env_restore_tar undoes either.
std::wstring env_system_tar();    // <system folder>\tar.exe
bool env_real_tar_ready();        // the system tar.exe is the real one
bool env_place_scripted_tar();    // standin_tar_scripted.exe there; it records to tar.exe.record beside it
bool env_hide_tar();
void env_restore_tar();
// Microsoft's vswhere.exe (this Wine has none): a stand-in. Each place_ is
// undone by its remove_, which puts back whatever was there before.
std::wstring env_vs_installer_dir(); // C:\Program Files (x86)\Microsoft Visual Studio\Installer
// standin_vswhere.exe in the Installer folder below base (default: the
// Program Files (x86) folder), answering from state (see tests/standins/vswhere.cpp).
bool env_place_vswhere(const std::string &state, const std::wstring &base = L"");
bool env_write_vswhere_state(const std::string &state, const std::wstring &base = L"");
// Removes the stand-in's files, and its folders when nothing else is in them.
void env_remove_vswhere(const std::wstring &base = L"");
// A line of the vswhere state: one Visual Studio instance.
std::string env_vs_instance(const std::string &path, const std::string &version, const std::string &product,
                            const std::string &components);
