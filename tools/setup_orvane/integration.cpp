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

// The programs that the build makes at the top of the install folder, which
// the uninstall deletes.
static const wchar_t *const k_built_programs[3] = {GAME_EXE, L"Configurar Orvane.exe", L"Jugar Orvane.exe"};

#define HELP_URL L"https://github.com/brindlework/orvane-pc/issues"

// An environment option counts only when it is exactly "0".
static BOOL env_is_zero(const wchar_t *name)
{
    wchar_t value[8];
    return GetEnvironmentVariableW(name, value, (DWORD)capacity_of(value)) == 1 && value[0] == L'0';
}

// ---- shortcuts ----------------------------------------------------------------------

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

static BOOL link_points_into(const wchar_t *target, const wchar_t *dir)
{
    size_t n = wcslen(dir);
    return ascii_ieq(target, dir, n) && wcslen(target) > n && target[n] == L'\\' && !wcschr(target + n + 1, L'\\');
}

static void remove_own_link(const wchar_t *link, const wchar_t *dir)
{
    IShellLinkW *sl = NULL;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&sl)))
        return;
    IPersistFile *pf = NULL;
    if (SUCCEEDED(sl->QueryInterface(IID_IPersistFile, (void **)&pf)) && SUCCEEDED(pf->Load(link, STGM_READ))) {
        wchar_t target[PATH_CAP];
        target[0] = 0;
        // Raw: a target stored with %VARIABLES% is compared as stored.
        if (SUCCEEDED(sl->GetPath(target, (int)capacity_of(target), NULL, SLGP_RAWPATH)) &&
            link_points_into(target, dir))
            DeleteFileW(link);
    }
    if (pf) pf->Release();
    sl->Release();
}

// The Start-menu folder's path; FALSE when Windows gives no Programs folder
// or the path would not fit.
static BOOL menu_folder(wchar_t *out, size_t cap)
{
    wchar_t programs[MAX_PATH];
    known_folder(FOLDERID_Programs, programs, capacity_of(programs));
    return programs[0] && path_join(out, cap, programs, APP_NAME);
}

// <folder>\<name>.lnk; FALSE when it would not fit.
static BOOL link_path(wchar_t *out, size_t cap, const wchar_t *folder, const wchar_t *name)
{
    return SUCCEEDED(StringCchPrintfW(out, cap, L"%s\\%s.lnk", folder, name));
}

// The desktop shortcut's path; FALSE when there is no Desktop or it would not fit.
static BOOL desktop_link(wchar_t *out, size_t cap)
{
    wchar_t desk[MAX_PATH];
    known_folder(FOLDERID_Desktop, desk, capacity_of(desk));
    return desk[0] && link_path(out, cap, desk, APP_NAME);
}

void make_shortcuts(const wchar_t *dir, BOOL desktop)
{
    // Uninitialised only when this call initialised it: a thread already in
    // another apartment keeps its own COM state.
    BOOL com = SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED));

    wchar_t menu[PATH_CAP], link[PATH_CAP], target[PATH_CAP];
    if (!menu_folder(menu, capacity_of(menu))) {
        say(L"%s", tx_no_start_menu());
        if (com) CoUninitialize();
        return;
    }
    CreateDirectoryW(menu, NULL);
    BOOL target_fits = PATH_JOIN(target, dir, GAME_EXE);
    if (!target_fits || !link_path(link, capacity_of(link), menu, L"Orvane") || !make_link(link, target, dir, NULL))
        say(L"%s", tx_start_link_failed());

    for (int i = 0; i < 6; i++)
        if (link_path(link, capacity_of(link), menu, k_old_links[i])) remove_own_link(link, dir);

    if (desktop &&
        (!target_fits || !desktop_link(link, capacity_of(link)) || !make_link(link, target, dir, NULL)))
        say(L"%s", tx_desktop_link_failed());
    if (com) CoUninitialize();
}

// ---- Installed-apps entry -----------------------------------------------------------

static void reg_str(HKEY key, const wchar_t *name, const wchar_t *value)
{
    RegSetValueExW(key, name, 0, REG_SZ, (const BYTE *)value, (DWORD)((wcslen(value) + 1) * sizeof(wchar_t)));
}

static void reg_dword(HKEY key, const wchar_t *name, DWORD value)
{
    RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE *)&value, sizeof value);
}

void register_uninstall(const wchar_t *dir)
{
    // An entry that could not start its uninstaller is worse than none.
    wchar_t command[2048], quiet[2100], icon[2048];
    if (FAILED(FORMAT(command, L"\"%s\\%s\" /desinstalar", dir, UNINST_EXE)) || !PATH_JOIN(icon, dir, UNINST_EXE))
        return;
    FORMAT(quiet, L"%s /desatendido", command); // room for the switch after any command that fitted
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, UNINST_KEY, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_WRITE, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return;
    reg_str(key, L"DisplayName", APP_NAME);
    reg_str(key, L"DisplayVersion", APP_VERSION);
    reg_str(key, L"Publisher", L"Brindlework");
    reg_str(key, L"URLInfoAbout", k_youtube_url);
    reg_str(key, L"HelpLink", HELP_URL);
    reg_str(key, L"InstallLocation", dir);
    reg_str(key, L"UninstallString", command);
    reg_str(key, L"QuietUninstallString", quiet);
    reg_str(key, L"DisplayIcon", icon);
    reg_dword(key, L"NoModify", 1);
    reg_dword(key, L"NoRepair", 1);
    reg_dword(key, L"EstimatedSize", 3700 * 1024);
    RegCloseKey(key);
}

// ---- uninstall mode -------------------------------------------------------------------

// Whether a folder entry, by its attributes and reparse tag, is a real folder
// to go into: never a junction (mount point) or a symbolic link. Any other
// reparse point is a real folder kept by a filter driver, above all
// OneDrive's placeholders (the cloud tags), which an attribute test alone
// would take for links. Windows never reports a reparse point without a tag;
// Wine shows a Unix symbolic link so, and it is not followed either.
BOOL is_real_folder(DWORD attributes, DWORD reparse_tag)
{
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FALSE;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return TRUE;
    return reparse_tag != 0 && reparse_tag != IO_REPARSE_TAG_MOUNT_POINT && reparse_tag != IO_REPARSE_TAG_SYMLINK;
}

// A real directory: no junction or symbolic link is ever followed. The
// reparse tag comes with the folder's own directory entry.
static BOOL real_dir(const wchar_t *path)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(path, &fd);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    FindClose(h);
    return is_real_folder(fd.dwFileAttributes, fd.dwReserved0);
}

// The folder of the running program: the install to remove. FALSE when its
// path is cut off (it would name some other folder) or holds no backslash.
static BOOL own_folder(wchar_t *dir, size_t cap)
{
    ZeroMemory(dir, cap * sizeof(wchar_t));
    DWORD n = GetModuleFileNameW(NULL, dir, (DWORD)cap);
    wchar_t *slash = n && n < cap ? wcsrchr(dir, L'\\') : NULL;
    if (slash) *slash = 0;
    return slash != NULL;
}

// The install marker guard: only a folder this installer marked is touched.
static BOOL marked_folder(const wchar_t *dir)
{
    wchar_t marker[PATH_CAP];
    return PATH_JOIN(marker, dir, MARKER) && file_exists(marker);
}

// An outcome of the uninstall: a box, or with /desatendido the box's text on
// standard output.
static void tell(const wchar_t *text, UINT flags, BOOL quiet)
{
    if (quiet)
        stdout_line(text, FALSE);
    else
        show_box(NULL, text, flags);
}

static BOOL confirm_uninstall(const wchar_t *dir)
{
    wchar_t question[2048];
    FORMAT(question, tx_uninstall_question(), dir);
    return show_box(NULL, question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// The desktop shortcut, the Start-menu shortcuts that point into dir, and
// the Start-menu folder when that leaves it empty.
static void remove_shortcuts(const wchar_t *dir)
{
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    wchar_t path[PATH_CAP], menu[PATH_CAP];
    if (desktop_link(path, capacity_of(path))) remove_own_link(path, dir);
    BOOL have_menu = menu_folder(menu, capacity_of(menu));
    if (have_menu) {
        if (link_path(path, capacity_of(path), menu, L"Orvane")) remove_own_link(path, dir);
        for (int i = 0; i < 6; i++)
            if (link_path(path, capacity_of(path), menu, k_old_links[i])) remove_own_link(path, dir);
    }
    BOOL keep_menu = env_is_zero(L"RECOMP_FIX_SETUP_MENU_DIR");
    if (have_menu && !keep_menu) RemoveDirectoryW(menu); // only succeeds when empty: the user's own files stay
    CoUninitialize();
}

// Whether the InstallLocation value of an open key names dir: a REG_SZ that
// fits 2,048 bytes, compared with A-Z folded.
BOOL location_names_folder(HKEY key, const wchar_t *dir)
{
    wchar_t location[PATH_CAP + 1];
    DWORD type = 0, size = PATH_CAP * sizeof(wchar_t); // one spare character for a missing NUL
    LONG r = RegQueryValueExW(key, L"InstallLocation", NULL, &type, (BYTE *)location, &size);
    if (r != ERROR_SUCCESS || type != REG_SZ) return FALSE;
    location[size / sizeof(wchar_t)] = 0; // the stored data need not end in a NUL
    return ascii_ieq(location, dir, (size_t)-1);
}

// Whether the Installed-apps entry names dir (another install may have
// registered itself since).
static BOOL entry_names_folder(const wchar_t *dir)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, UNINST_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return FALSE;
    BOOL names = location_names_folder(key, dir);
    RegCloseKey(key);
    return names;
}

static void remove_entry(const wchar_t *dir)
{
    if (entry_names_folder(dir)) RegDeleteKeyW(HKEY_CURRENT_USER, UNINST_KEY);
}

// Deletes one program if present; FALSE when it is there and stays (or its
// path would not fit, so it cannot be reached). A read-only program would
// stay for ever, so that mark goes first, and comes back when the program
// stays after all (in use). A link is deleted as itself, its mark untouched.
static BOOL delete_program(const wchar_t *dir, const wchar_t *name)
{
    wchar_t path[PATH_CAP];
    if (!path_join(path, capacity_of(path), dir, name)) return FALSE;
    if (!file_exists(path)) return TRUE;
    DWORD a = GetFileAttributesW(path);
    BOOL unmark = (a & FILE_ATTRIBUTE_READONLY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
    if (unmark) {
        DWORD rest = a & ~FILE_ATTRIBUTE_READONLY;
        SetFileAttributesW(path, rest ? rest : FILE_ATTRIBUTE_NORMAL);
    }
    if (DeleteFileW(path)) return TRUE;
    if (unmark) SetFileAttributesW(path, a);
    return FALSE;
}

// The built programs; FALSE when one of them stays. Every one is tried.
static BOOL remove_programs(const wchar_t *dir)
{
    if (env_is_zero(L"RECOMP_FIX_SETUP_PRESERVE")) return TRUE;
    BOOL all = TRUE;
    for (int i = 0; i < 3; i++)
        if (!delete_program(dir, k_built_programs[i])) all = FALSE;
    wchar_t build[PATH_CAP], out[PATH_CAP];
    if (PATH_JOIN(build, dir, L"build") && PATH_JOIN(out, build, L"orvane-velden-completo-9") && real_dir(build) &&
        real_dir(out) && !delete_program(out, L"orvane_recomp.exe"))
        all = FALSE;
    return all;
}

// quiet: /desatendido, no question and no box.
int uninstall(BOOL quiet)
{
    wchar_t dir[PATH_CAP];
    if (!own_folder(dir, capacity_of(dir)) || !marked_folder(dir)) {
        tell(tx_not_install(), MB_ICONERROR, quiet);
        return 1;
    }
    if (!quiet && !confirm_uninstall(dir)) return 0;
    remove_shortcuts(dir);
    remove_entry(dir);
    if (!remove_programs(dir)) {
        tell(tx_in_use(), MB_ICONWARNING, quiet);
        return 1;
    }
    tell(tx_uninstalled(), MB_ICONINFORMATION, quiet);
    return 0;
}
