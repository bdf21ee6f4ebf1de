#include "demo_installer.h"

#include "setup_orvane.h"

#include <gtest/gtest.h>

#include <stdlib.h>

const std::wstring k_demo_vs = L"C:\\BuildTools";

std::string demo_vs_found_state()
{
    // One instance line whose last field holds both component ids joined by a comma, so a
    // -requires for either of them matches.
    return env_vs_instance(ui_utf8(k_demo_vs), "17.9.34607.119", "Microsoft.VisualStudio.Product.BuildTools",
                           "Microsoft.VisualStudio.Component.VC.Tools.x86.x64,"
                           "Microsoft.VisualStudio.Component.VC.CMake.Project");
}

// The && stops early, so vswhere is placed only when the tar check passes first.
demo_standins::demo_standins() : placed(env_real_tar_ready() && env_place_vswhere(demo_vs_found_state())) {}

demo_standins::~demo_standins()
{
    env_remove_vswhere();
}

void demo_install_world::set_up(const std::wstring &prefix, const std::wstring &demo_iso)
{
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    env_reset_shell_state();
    // ASSERT_TRUE returns from set_up on failure, so the fields below stay empty.
    ASSERT_TRUE(standins.placed);
    std::wstring name = ui_wide(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Parameterized test names contain '/', which would split the scratch folder name into
    // subfolders.
    for (wchar_t &c : name)
        if (c == L'/') c = L'-';
    scratch = env_scratch(prefix + name);
    dir = scratch + L"\\Games\\Quelmar Orvane PC";
    iso = scratch + L"\\Quelmar Orvane (USA).iso";
    ASSERT_TRUE(env_copy_file(demo_iso, iso));
    scenario = scratch + L"\\scenario.txt";
    menu = env_programs_dir() + L"\\" APP_NAME;
    desktop_link = env_desktop_dir() + L"\\" APP_NAME L".lnk";
}

void demo_install_world::tear_down()
{
    env_reset_shell_state();
    CoUninitialize();
}

std::wstring demo_installer::environment() const
{
    std::vector<std::pair<std::wstring, const wchar_t *>> env = {
        {L"ORVANE_DEMO_SPEED", L"200"},         {L"ORVANE_DEMO_QUIET", L"1"},
        {L"PYTHONHOME", L"C:\\Python312"},      {L"PYTHONPATH", L"C:\\elsewhere"},
        {L"PYTHONIOENCODING", L"latin-1"},      {L"PYTHONNOUSERSITE", NULL},
        {L"RECOMP_FIX_INSTALL_PROGRESS", NULL}, {L"ORVANE_DEMO_SCENARIO", NULL},
    };
    // env_extra comes after the defaults, so a test's entries sit later in the list than the fixed
    // ones.
    env.insert(env.end(), env_extra.begin(), env_extra.end());
    return env_block_with(env);
}

void demo_installer::start()
{
    std::wstring block = environment();
    ASSERT_TRUE(ui_start(exe, L"", &pi, NULL, block.c_str())) << ui_utf8(exe);
    // Waits up to 20 s for a window of WINDOW_CLASS owned by the child; if none appears, the next
    // assert stops start and go stays NULL.
    wnd = ui_wait_window(pi.dwProcessId, WINDOW_CLASS, 20000);
    ASSERT_TRUE(wnd != NULL);
    ASSERT_TRUE(ui_sync(wnd));
    go = ui_item(wnd, ID_GO);
}

void demo_installer::fill(const std::wstring &iso_text, const std::wstring &folder, bool desktop)
{
    ui_set_text(ui_item(wnd, ID_ISO), iso_text);
    ui_set_text(ui_item(wnd, ID_DIR), folder);
    ui_set_checked(ui_item(wnd, ID_DESKTOP), desktop);
}

std::wstring demo_installer::text_of(int id) const
{
    return ui_text(ui_item(wnd, id));
}

std::wstring demo_installer::pane() const
{
    return text_of(ID_LOG);
}

bool demo_installer::press_and_wait(int answer)
{
    // Sent, not posted: when it returns the attempt has started (a refusal
    // would keep it waiting on its box), however fast it ends.
    EXPECT_TRUE(IsWindowEnabled(go));
    DWORD_PTR result;
    if (!SendMessageTimeoutW(wnd, WM_COMMAND, MAKEWPARAM(ID_GO, BN_CLICKED), (LPARAM)go, SMTO_NORMAL, 10000,
                             &result)) {
        ADD_FAILURE() << "the install did not start";
        return false;
    }
    // Polls for a box every 100 ms. Each Yes/No box is recorded and answered, and the loop goes on
    // because an attempt may ask more than once. Any other box is taken as the final success box.
    DWORD start = GetTickCount();
    for (;;) {
        ui_msgbox box;
        if (ui_wait_msgbox(pi.dwProcessId, 100, &box)) {
            if (box.buttons == std::vector<int>{IDYES, IDNO}) {
                questions.push_back(box.text);
                ui_answer(box, answer);
                ui_wait_until([&] { return !IsWindow(box.hwnd); }, 10000);
                continue;
            }
            // The window turns Install into Play before it shows this box.
            EXPECT_TRUE(IsWindowEnabled(go) && !IsWindowEnabled(ui_item(wnd, ID_ISO)))
                << "unexpected box: " << ui_utf8(box.text);
            if (env_expected_lang() == UI_EN)
                EXPECT_EQ(box.text, L"Installation finished. Start the game with the \"Quelmar Orvane (PC)\" "
                                    L"shortcut or the Play button.");
            EXPECT_EQ(box.caption, L"Quelmar Orvane (PC)");
            ui_answer(box, IDOK);
            ui_wait_until([&] { return !IsWindow(box.hwnd); }, 10000);
            return true;
        }
        // Failed: Retry and every input enabled again.
        if (IsWindowEnabled(go) && IsWindowEnabled(ui_item(wnd, ID_ISO))) return false;
        // The unsigned DWORD subtraction stays correct when the tick count wraps, and the limit is
        // 90 s from the press.
        if (GetTickCount() - start > 90000) {
            ADD_FAILURE() << "no end after 90 s; status: " << ui_utf8(text_of(ID_STATUS));
            return false;
        }
    }
}

void demo_installer::close_window()
{
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    // Starts at 99 so that a wait that never fills it cannot pass for exit code 0.
    DWORD code = 99;
    EXPECT_TRUE(ui_wait_exit(pi.hProcess, 10000, &code));
    EXPECT_EQ(code, 0u);
}

void demo_installer::end()
{
    // A null process handle means the installer was never started or end already ran, so there is
    // nothing to do.
    if (!pi.hProcess) return;
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
        if (wnd && IsWindow(wnd)) PostMessageW(wnd, WM_CLOSE, 0, 0);
        ui_msgbox box;
        // Closing during an install may raise a cancel question, which gets Yes if it appears
        // within 1 s; a process still alive 10 s later is killed.
        if (ui_wait_msgbox(pi.dwProcessId, 1000, &box)) ui_answer(box, IDYES);
        if (!ui_wait_exit(pi.hProcess, 10000, NULL)) ui_kill(&pi);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // Cleared so that the destructor's call after an explicit end returns at once.
    pi = {};
    wnd = go = NULL;
}
