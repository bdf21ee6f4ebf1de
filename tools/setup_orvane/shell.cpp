// Process entry, run modes, process-wide set-up and the interface language.
#include "setup_orvane.h"

#include <commctrl.h>
#include <objbase.h>
#include <strsafe.h>

UiLanguage g_lang = UI_EN;
const wchar_t *const k_language_codes[5] = {L"es", L"en", L"fr", L"de", L"it"};

HANDLE g_job = NULL;

// How long the process waits, once the window is gone, for the install attempt
// to stop (a download cannot be interrupted).
#define WORKER_END_MS 15000
int g_dpi = 96;
int g_layout_dpi;
HFONT g_font, g_title_font, g_mono_font;

// ---- interface language -------------------------------------------------------

UiLanguage ui_language_from_langid(LANGID id)
{
    switch (PRIMARYLANGID(id)) {
    case LANG_SPANISH: return UI_ES;
    case LANG_FRENCH: return UI_FR;
    case LANG_GERMAN: return UI_DE;
    case LANG_ITALIAN: return UI_IT;
    default: return UI_EN;
    }
}

UiLanguage windows_ui_language(void)
{
    return ui_language_from_langid(GetUserDefaultUILanguage());
}

const wchar_t *localized(const wchar_t *es, const wchar_t *en, const wchar_t *fr, const wchar_t *de,
                         const wchar_t *it)
{
    switch (g_lang) {
    case UI_ES: return es;
    case UI_FR: return fr;
    case UI_DE: return de;
    case UI_IT: return it;
    default: return en;
    }
}

// ---- run modes ------------------------------------------------------------------

// The signature switches. Each counts only with the blank behind it.
#define SWITCH_CHECK_OPEN L"/comprobar-firma-y-abrir "
#define SWITCH_CHECK L"/comprobar-firma "

RunMode run_mode(const wchar_t *cmdline, wchar_t *file, size_t cap)
{
    if (cap) file[0] = 0;
    if (!cmdline) return MODE_INSTALL;
    if (wcsstr(cmdline, L"/desinstalar")) return MODE_UNINSTALL;

    BOOL open = wcsstr(cmdline, SWITCH_CHECK_OPEN) != NULL;
    const wchar_t *sw = open ? SWITCH_CHECK_OPEN : SWITCH_CHECK;
    const wchar_t *at = wcsstr(cmdline, sw);
    if (!at) return MODE_INSTALL;
    RunMode mode = open ? MODE_SIGCHECK_OPEN : MODE_SIGCHECK;
    if (!cap) return mode; // no room for the file: nothing is copied, nothing read back

    // Only one leading and one trailing quote are removed; the rest is the path.
    StringCchCopyW(file, cap, at + wcslen(sw));
    if (file[0] == L'"') memmove(file, file + 1, wcslen(file) * sizeof(wchar_t));
    size_t n = wcslen(file);
    if (n && file[n - 1] == L'"') file[n - 1] = 0;
    return mode;
}

// ---- install-mode set-up ---------------------------------------------------------

void set_child_environment(void)
{
    SetEnvironmentVariableW(L"PYTHONHOME", NULL);
    SetEnvironmentVariableW(L"PYTHONPATH", NULL);
    SetEnvironmentVariableW(L"PYTHONIOENCODING", L"utf-8");
    SetEnvironmentVariableW(L"PYTHONNOUSERSITE", L"1");
}

HANDLE create_job(void)
{
    HANDLE job = CreateJobObjectW(NULL, NULL);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION info;
        ZeroMemory(&info, sizeof info);
        info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
    }
    return job;
}

// The window's fonts at the layout's scale; made again (the old ones
// deleted) when the layout's scale changes.
void create_fonts(void)
{
    NONCLIENTMETRICSW ncm;
    ZeroMemory(&ncm, sizeof ncm);
    ncm.cbSize = sizeof ncm; // the full size, padded-border field included
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
    ncm.lfMessageFont.lfHeight = scaled_font_height(ncm.lfMessageFont.lfHeight);

    HFONT old[3] = {g_font, g_title_font, g_mono_font};
    LOGFONTW lf = ncm.lfMessageFont;
    g_font = CreateFontIndirectW(&lf);

    lf = ncm.lfMessageFont;
    lf.lfHeight = -S(20);
    lf.lfWeight = 600;
    g_title_font = CreateFontIndirectW(&lf);

    lf = ncm.lfMessageFont;
    StringCchCopyW(lf.lfFaceName, capacity_of(lf.lfFaceName), L"Consolas");
    g_mono_font = CreateFontIndirectW(&lf);
    for (int i = 0; i < 3; i++)
        if (old[i]) DeleteObject(old[i]);
}

static void measure_dpi(void)
{
    HDC dc = GetDC(NULL);
    g_dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(NULL, dc);
}

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE prev, LPWSTR cmdline, int show)
{
    (void)prev;
    // Before anything can load a DLL: System32 only, never the download folder.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    g_lang = windows_ui_language();

    wchar_t file[PATH_CAP];
    switch (run_mode(cmdline, file, capacity_of(file))) {
    case MODE_UNINSTALL: {
        BOOL quiet = has_switch(cmdline, L"/desatendido");
        if (quiet) open_standard_output();
        int result = uninstall(quiet);
        close_standard_output();
        return result;
    }
    case MODE_SIGCHECK: return signature_mode(file, FALSE);
    case MODE_SIGCHECK_OPEN: return signature_mode(file, TRUE);
    case MODE_INSTALL: break;
    }

    wchar_t refusal[PATH_CAP + 256];
    switch (read_install_switches(cmdline, &g_unattended, refusal, capacity_of(refusal))) {
    case SWITCHES_HELP: show_unattended_help(); return 0;
    case SWITCHES_BAD:
        open_standard_output();
        stdout_line(refusal, FALSE);
        close_standard_output();
        return EXIT_REFUSED;
    case SWITCHES_UNATTENDED: open_standard_output(); break;
    case SWITCHES_NONE: break;
    }

    set_child_environment();
    g_job = create_job();
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);

    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);

    measure_dpi();
    create_fonts();

    int code = 0;
    if (!register_window_class(inst) || !create_main_window(inst, show)) {
        code = 1; // nothing to show: end at once
    } else {
        if (g_unattended.on) begin_unattended_install();
        MSG msg;
        while (GetMessageW(&msg, NULL, 0, 0) > 0) dispatch_message(&msg);
    }

    // The window is gone. The worker stops at its next step, and the runner
    // may still be putting a child into the job: the job stays valid until
    // the worker has ended (and has written the cancel line), or a while at most.
    if (g_worker) {
        WaitForSingleObject(g_worker, WORKER_END_MS);
        CloseHandle(g_worker);
    }
    if (g_job) CloseHandle(g_job);
    CoUninitialize();
    if (g_unattended.on && code == 0) code = g_unattended.exit_code;
    close_standard_output();
    return code;
}
