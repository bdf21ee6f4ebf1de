// Shell integration and removal: shortcuts, the Installed-apps entry and the
// uninstall mode.
#include "setup_orvane.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <strsafe.h>

static const wchar_t *const k_old_links[6] = {
    L"Jugar Orvane", L"Play Orvane", L"Configurar Orvane", L"Orvane settings", L"Desinstalar Orvane", L"Uninstall Orvane",
};

static const wchar_t *const k_programs[3] = {GAME_EXE, L"Configurar Orvane.exe", L"Jugar Orvane.exe"};

#define HELP_URL L"https://github.com/brindlework/orvane-pc/issues"

// Paths are compared with only A-Z folded, as Windows' file system would for
// the names this installer makes, without any locale's idea of letter case.
BOOL ascii_ieq(const wchar_t *a, const wchar_t *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x += 32;
        if (y >= L'A' && y <= L'Z') y += 32;
        if (x != y) return FALSE;
        if (!x) return TRUE;
    }
    return TRUE;
}

BOOL env_is_zero(const wchar_t *name)
{
    wchar_t value[8];
    return GetEnvironmentVariableW(name, value, 8) == 1 && value[0] == L'0';
}

// ---- shortcuts ----------------------------------------------------------------------

void known_folder(REFKNOWNFOLDERID id, wchar_t *out, size_t cap)
{
    if (cap) out[0] = 0;
    wchar_t *path = NULL;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, NULL, &path))) StringCchCopyW(out, cap, path);
    CoTaskMemFree(path);
}

BOOL make_link(const wchar_t *link, const wchar_t *target, const wchar_t *workdir, const wchar_t *args)
{
    IShellLinkW *sl = NULL;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&sl)))
        return FALSE;
    sl->SetPath(target);
    sl->SetWorkingDirectory(workdir);
    if (args) sl->SetArguments(args);
    IPersistFile *pf = NULL;
    BOOL saved = SUCCEEDED(sl->QueryInterface(IID_IPersistFile, (void **)&pf)) && SUCCEEDED(pf->Save(link, TRUE));
    if (pf) pf->Release();
    sl->Release();
    return saved;
}

BOOL link_points_into(const wchar_t *target, const wchar_t *dir)
{
    size_t n = wcslen(dir);
    return ascii_ieq(target, dir, n) && wcslen(target) > n && target[n] == L'\\' && !wcschr(target + n + 1, L'\\');
}

void remove_own_link(const wchar_t *link, const wchar_t *dir)
{
    IShellLinkW *sl = NULL;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&sl)))
        return;
    IPersistFile *pf = NULL;
    if (SUCCEEDED(sl->QueryInterface(IID_IPersistFile, (void **)&pf)) && SUCCEEDED(pf->Load(link, STGM_READ))) {
        wchar_t target[PATH_CAP];
        target[0] = 0;
        // Raw: a target stored with %VARIABLES% is compared as stored.
        if (SUCCEEDED(sl->GetPath(target, PATH_CAP, NULL, SLGP_RAWPATH)) && link_points_into(target, dir))
            DeleteFileW(link);
    }
    if (pf) pf->Release();
    sl->Release();
}

void make_shortcuts(const wchar_t *dir, BOOL desktop)
{
    // Uninitialised only when this call initialised it: a thread already in
    // another apartment keeps its own COM state.
    BOOL com = SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED));

    wchar_t programs[MAX_PATH];
    known_folder(FOLDERID_Programs, programs, MAX_PATH);
    if (!programs[0]) {
        say(L"%s", tx_no_start_menu());
        if (com) CoUninitialize();
        return;
    }

    wchar_t menu[PATH_CAP], link[PATH_CAP], target[PATH_CAP];
    StringCchPrintfW(menu, PATH_CAP, L"%s\\%s", programs, APP_NAME);
    CreateDirectoryW(menu, NULL);
    StringCchPrintfW(target, PATH_CAP, L"%s\\%s", dir, GAME_EXE);
    StringCchPrintfW(link, PATH_CAP, L"%s\\Orvane.lnk", menu);
    if (!make_link(link, target, dir, NULL)) say(L"%s", tx_start_link_failed());

    for (int i = 0; i < 6; i++) {
        StringCchPrintfW(link, PATH_CAP, L"%s\\%s.lnk", menu, k_old_links[i]);
        remove_own_link(link, dir);
    }

    if (desktop) {
        wchar_t desk[MAX_PATH];
        known_folder(FOLDERID_Desktop, desk, MAX_PATH);
        StringCchPrintfW(link, PATH_CAP, L"%s\\%s.lnk", desk, APP_NAME);
        if (!desk[0] || !make_link(link, target, dir, NULL)) say(L"%s", tx_desktop_link_failed());
    }
    if (com) CoUninitialize();
}

// ---- Installed-apps entry -----------------------------------------------------------

void reg_str(HKEY key, const wchar_t *name, const wchar_t *value)
{
    RegSetValueExW(key, name, 0, REG_SZ, (const BYTE *)value, (DWORD)((wcslen(value) + 1) * sizeof(wchar_t)));
}

static void reg_dword(HKEY key, const wchar_t *name, DWORD value)
{
    RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE *)&value, sizeof value);
}

void register_uninstall(const wchar_t *dir)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, UNINST_KEY, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_WRITE, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return;
    wchar_t text[2048];
    reg_str(key, L"DisplayName", APP_NAME);
    reg_str(key, L"DisplayVersion", APP_VERSION);
    reg_str(key, L"Publisher", L"Brindlework");
    reg_str(key, L"URLInfoAbout", k_youtube_url);
    reg_str(key, L"HelpLink", HELP_URL);
    reg_str(key, L"InstallLocation", dir);
    StringCchPrintfW(text, 2048, L"\"%s\\%s\" /desinstalar", dir, UNINST_EXE);
    reg_str(key, L"UninstallString", text);
    StringCchPrintfW(text, 2048, L"%s\\%s", dir, UNINST_EXE);
    reg_str(key, L"DisplayIcon", text);
    reg_dword(key, L"NoModify", 1);
    reg_dword(key, L"NoRepair", 1);
    reg_dword(key, L"EstimatedSize", 3700 * 1024);
    RegCloseKey(key);
}

// ---- uninstall mode -------------------------------------------------------------------

// A real directory: no junction or symbolic link is ever followed.
static BOOL real_dir(const wchar_t *path)
{
    DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

static BOOL entry_names_folder(const wchar_t *dir)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, UNINST_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return FALSE;
    wchar_t location[1025];
    DWORD type = 0, size = 2048;
    LONG r = RegQueryValueExW(key, L"InstallLocation", NULL, &type, (BYTE *)location, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || type != REG_SZ) return FALSE;
    location[size / sizeof(wchar_t)] = 0; // the stored data need not end in a NUL
    return ascii_ieq(location, dir, (size_t)-1);
}

// Deletes one program if present; FALSE when it is there and stays.
static BOOL delete_program(const wchar_t *path)
{
    return !file_exists(path) || DeleteFileW(path);
}

int uninstall(void)
{
    wchar_t dir[PATH_CAP] = L"", path[PATH_CAP];
    // A cut-off program path would name some other folder: treat it as no install.
    DWORD n = GetModuleFileNameW(NULL, dir, PATH_CAP);
    wchar_t *slash = n && n < PATH_CAP ? wcsrchr(dir, L'\\') : NULL;
    if (slash) *slash = 0;

    StringCchPrintfW(path, PATH_CAP, L"%s\\%s", dir, MARKER);
    if (!slash || !file_exists(path)) {
        MessageBoxW(NULL, tx_not_install(), APP_NAME, MB_ICONERROR);
        return 1;
    }

    wchar_t question[2048];
    StringCchPrintfW(question, 2048, tx_uninstall_question(), dir);
    if (MessageBoxW(NULL, question, APP_NAME, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return 0;

    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    wchar_t known[MAX_PATH];
    known_folder(FOLDERID_Desktop, known, MAX_PATH);
    if (known[0]) {
        StringCchPrintfW(path, PATH_CAP, L"%s\\%s.lnk", known, APP_NAME);
        remove_own_link(path, dir);
    }
    known_folder(FOLDERID_Programs, known, MAX_PATH);
    if (known[0]) {
        StringCchPrintfW(path, PATH_CAP, L"%s\\%s\\Orvane.lnk", known, APP_NAME);
        remove_own_link(path, dir);
        for (int i = 0; i < 6; i++) {
            StringCchPrintfW(path, PATH_CAP, L"%s\\%s\\%s.lnk", known, APP_NAME, k_old_links[i]);
            remove_own_link(path, dir);
        }
    }
    BOOL keep_menu = env_is_zero(L"RECOMP_FIX_SETUP_MENU_DIR");
    if (known[0] && !keep_menu) {
        StringCchPrintfW(path, PATH_CAP, L"%s\\%s", known, APP_NAME);
        RemoveDirectoryW(path); // only succeeds when empty: the user's own files stay
    }
    CoUninitialize();

    if (entry_names_folder(dir)) RegDeleteKeyW(HKEY_CURRENT_USER, UNINST_KEY);

    if (!env_is_zero(L"RECOMP_FIX_SETUP_PRESERVE")) {
        BOOL failed = FALSE;
        for (int i = 0; i < 3; i++) {
            StringCchPrintfW(path, PATH_CAP, L"%s\\%s", dir, k_programs[i]);
            if (!delete_program(path)) failed = TRUE;
        }
        wchar_t build[PATH_CAP], out[PATH_CAP];
        StringCchPrintfW(build, PATH_CAP, L"%s\\build", dir);
        StringCchPrintfW(out, PATH_CAP, L"%s\\orvane-velden-completo-9", build);
        if (real_dir(build) && real_dir(out)) {
            StringCchPrintfW(path, PATH_CAP, L"%s\\orvane_recomp.exe", out);
            if (!delete_program(path)) failed = TRUE;
        }
        if (failed) {
            MessageBoxW(NULL, tx_in_use(), APP_NAME, MB_ICONWARNING);
            return 1;
        }
    }
    MessageBoxW(NULL, tx_uninstalled(), APP_NAME, MB_ICONINFORMATION);
    return 0;
}
