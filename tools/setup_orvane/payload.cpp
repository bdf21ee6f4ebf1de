// Payload and toolchain: the embedded archive, the build script's command
// lines, the Build Tools, and the Microsoft signature check.
#include "setup_orvane.h"

#include <objbase.h>
#include <shellapi.h>
#include <softpub.h>
#include <strsafe.h>
#include <wchar.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <ntsecapi.h> // RtlGenRandom (advapi32)

// ---- payload archive -------------------------------------------------------------

#define PAYLOAD_ZIP L"_instalador.zip" // written into the install folder, unpacked there

static BOOL handle_is_named_file(HANDLE file, const wchar_t *path);

// Removes a file or a link of either kind at path: the link itself, never
// what it points to, through a handle on the entry. A handle that reached
// some other file (a system that cannot open a link as itself follows it)
// deletes nothing; the archive then cannot be created new at that name. A
// real folder stays: it is never ours to remove.
static void remove_entry_not_followed(const wchar_t *path)
{
    HANDLE h = CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL known = GetFileInformationByHandle(h, &info);
    BOOL link = known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (link || (known && handle_is_named_file(h, path))) {
        FILE_DISPOSITION_INFO gone = {TRUE};
        SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    }
    CloseHandle(h);
}

// The embedded payload (resource 300) where the loader mapped it; NULL, with
// *size 0, when it is missing or empty.
const BYTE *payload_bytes(DWORD *size)
{
    HRSRC res = FindResourceW(NULL, MAKEINTRESOURCEW(RES_PAYLOAD), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL loaded = res ? LoadResource(NULL, res) : NULL;
    const BYTE *data = loaded ? (const BYTE *)LockResource(loaded) : NULL;
    *size = data ? SizeofResource(NULL, res) : 0;
    return *size ? data : NULL;
}

BOOL unpack_payload(const wchar_t *dir)
{
    DWORD size;
    const BYTE *data = payload_bytes(&size);
    if (!data) {
        say(L"%s", tx_payload_missing());
        return FALSE;
    }

    wchar_t zip[PATH_CAP];
    HANDLE f = INVALID_HANDLE_VALUE;
    if (PATH_JOIN(zip, dir, PAYLOAD_ZIP)) {
        // Whatever is at that name goes first, a link as a link (never what it
        // points to), and the file is made new: writing through a link left in
        // the folder would overwrite a file anywhere the user can write.
        remove_entry_not_followed(zip);
        f = CreateFileW(zip, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    }
    if (f == INVALID_HANDLE_VALUE) {
        say(tx_cannot_write(), dir);
        return FALSE;
    }
    // Straight from where the loader mapped it, in one write.
    DWORD written = 0;
    BOOL ok = WriteFile(f, data, size, &written, NULL) && written == size;
    CloseHandle(f);
    if (!ok) {
        DeleteFileW(zip);
        say(tx_cannot_write(), dir);
        return FALSE;
    }

    // Windows' tar (bsdtar) reads its command line in the ANSI code page, where
    // a folder name may have no place: it runs in the folder and is given only
    // the archive's plain name.
    wchar_t sys[MAX_PATH] = L"", tar[MAX_PATH + 16];
    GetSystemDirectoryW(sys, capacity_of(sys));
    PATH_JOIN(tar, sys, L"tar.exe"); // always fits: room for the name past any system folder
    wchar_t cmd[capacity_of(tar) + 32];
    // A command line that does not fit is not run: as a tar that cannot start.
    BOOL fits = SUCCEEDED(FORMAT(cmd, L"\"%s\" -xf " PAYLOAD_ZIP, tar));
    DWORD code;
    BOOL started = run_program(tar, fits ? cmd : NULL, dir, NULL, 0, &code);
    DeleteFileW(zip);
    if (!started) return FALSE;
    if (code != 0) {
        say(tx_unpack_failed(), (long)code);
        return FALSE;
    }
    return TRUE;
}

// ---- build script command lines --------------------------------------------------

// Both command lines report whether they fitted: a cut one must not run.
BOOL iso_check_command(wchar_t *out, size_t cap, const wchar_t *python, const wchar_t *lang, const wchar_t *iso)
{
    return SUCCEEDED(StringCchPrintfW(out, cap, L"\"%s\" -B tools\\instalar_orvane.py --idioma %s --comprobar-iso --iso \"%s\"", python,
                                      lang, iso));
}

BOOL build_command(wchar_t *out, size_t cap, const wchar_t *python, const wchar_t *lang, const wchar_t *iso,
                   BOOL regenerate)
{
    return SUCCEEDED(StringCchPrintfW(out, cap, L"\"%s\" -B tools\\instalar_orvane.py --idioma %s --progreso-instalador --iso \"%s\"%s",
                     python, lang, iso, regenerate ? L" --regenerar" : L""));
}

// ---- what the signature check found (its code is below) ----------------------------

#define MICROSOFT_SIGNER L"Microsoft Corporation"
#define SIGNER_CAP 256

// What the check found, for the log line that says why a file was refused.
enum SigVerdict { SIG_MICROSOFT, SIG_UNOPENED, SIG_LINK, SIG_UNSIGNED, SIG_INVALID, SIG_OTHER_SIGNER };

struct sig_check_t {
    SigVerdict verdict;
    DWORD error;                // the Windows error (SIG_UNOPENED) or WinVerifyTrust's result
    wchar_t signer[SIGNER_CAP]; // the signer's name as read (SIG_OTHER_SIGNER, SIG_MICROSOFT)
    DWORD signer_len;           // CertGetNameStringW's count, terminator included; 0: no name
};

// ---- Build Tools --------------------------------------------------------------------

#define VSWHERE_FIND                                                                                               \
    L"-version [17.0,18.0) -products * -requires " VS_COMPONENTS L" -property installationPath"
#define VSWHERE_BUILDTOOLS                                                                                         \
    L"-version [17.0,18.0) -products Microsoft.VisualStudio.Product.BuildTools -property installationPath"
#define VS_ADD                                                                                                     \
    L"--add Microsoft.VisualStudio.Workload.VCTools --add Microsoft.VisualStudio.Component.VC.CMake.Project "      \
    L"--includeRecommended --passive --wait --norestart"

// X:\... or \\server\...: a path that no current folder completes.
static BOOL is_full_path(const wchar_t *p)
{
    BOOL drive = ((p[0] | 32) >= L'a' && (p[0] | 32) <= L'z') && p[1] == L':' && p[2] == L'\\';
    BOOL unc = p[0] == L'\\' && p[1] == L'\\' && p[2] && p[2] != L'?' && p[2] != L'.' && p[2] != L'\\';
    return drive || unc;
}

static wchar_t s_vswhere_out[8192]; // one capture for every call; one worker at a time

void vswhere_path(wchar_t *out, size_t cap)
{
    wchar_t base[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"ProgramFiles(x86)", base, (DWORD)capacity_of(base));
    // Unset, or too long to be a real folder: the standard location.
    if (n == 0 || n >= capacity_of(base)) StringCchCopyW(base, capacity_of(base), L"C:\\Program Files (x86)");
    StringCchPrintfW(out, cap, L"%s\\Microsoft Visual Studio\\Installer\\vswhere.exe", base);
}

// Runs vswhere with args; its whole answer in s_vswhere_out. FALSE when it
// is not there or does not end with 0.
static BOOL ask_vswhere(const wchar_t *args)
{
    s_vswhere_out[0] = 0;
    wchar_t exe[MAX_PATH];
    vswhere_path(exe, capacity_of(exe));
    if (!file_exists(exe)) return FALSE;

    // One that cannot start counts as finding nothing, after the log has said
    // why: the Build Tools bootstrapper repairs the Visual Studio Installer
    // that it belongs to.
    wchar_t cmd[2048];
    BOOL fits = SUCCEEDED(FORMAT(cmd, L"\"%s\" -nologo %s", exe, args));
    DWORD code;
    return run_program(exe, fits ? cmd : NULL, NULL, s_vswhere_out, capacity_of(s_vswhere_out), &code) && code == 0;
}

// The first line of an answer; FALSE when it is empty or would not fit (a
// cut path names some other folder). out is empty then.
BOOL vswhere_first_line(const wchar_t *answer, wchar_t *out, size_t cap)
{
    if (!cap) return FALSE;
    out[0] = 0;
    size_t n = wcscspn(answer, L"\n");
    if (!n || n >= cap) return FALSE;
    wmemcpy(out, answer, n);
    out[n] = 0;
    return TRUE;
}

// The answer of the Build Tools query goes between quotes into the elevated
// bootstrapper's command line, so it must be a folder and nothing else: no
// quote, no trailing backslash (which would swallow the closing quote; one
// on a real folder is removed), a full path of an existing folder. FALSE
// when there is no answer, or after logging an answer that is refused.
BOOL vswhere_install_path(const wchar_t *answer, wchar_t *out, size_t cap)
{
    if (!vswhere_first_line(answer, out, cap)) return FALSE;
    size_t n = wcslen(out);
    BOOL cut = out[n - 1] == L'\\';
    if (cut) out[n - 1] = 0;
    BOOL ok = !wcschr(out, L'"') && out[0] && out[wcslen(out) - 1] != L'\\' && is_full_path(out) && dir_exists(out);
    if (!ok) {
        if (cut) out[n - 1] = L'\\'; // logged as it was printed
        say(tx_vswhere_refused(), out);
        out[0] = 0;
    }
    return ok;
}

BOOL vswhere(const wchar_t *args, wchar_t *out, size_t cap)
{
    if (cap) out[0] = 0;
    return ask_vswhere(args) && vswhere_first_line(s_vswhere_out, out, cap);
}

// An existing Build Tools 2022 to modify, in out; empty when there is none
// or vswhere's answer cannot be used.
static void existing_buildtools(wchar_t *out, size_t cap)
{
    if (cap) out[0] = 0;
    if (ask_vswhere(VSWHERE_BUILDTOOLS)) vswhere_install_path(s_vswhere_out, out, cap);
}

BOOL find_vs(wchar_t *out, size_t cap)
{
    return vswhere(VSWHERE_FIND, out, cap);
}

static void vs_parameters(const wchar_t *existing, wchar_t *out, size_t cap)
{
    if (existing && existing[0])
        StringCchPrintfW(out, cap, L"modify --installPath \"%s\" " VS_ADD, existing);
    else
        StringCchCopyW(out, cap, VS_ADD);
}

typedef HRESULT(WINAPI *url_download_fn)(LPUNKNOWN, LPCWSTR, LPCWSTR, DWORD, LPVOID);

// URL monikers and the shell's elevated start want a COM apartment on the
// calling thread, which the worker and the signature mode do not have. TRUE
// when this call made one: only then does com_leave end it (a thread already
// in another apartment keeps its own COM state).
static BOOL com_enter(void)
{
    return SUCCEEDED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
}

static void com_leave(BOOL entered)
{
    if (entered) CoUninitialize();
}

// A new folder under the temporary folder whose name nobody can guess, so
// that nothing planted in advance (a DLL the bootstrapper would load from its
// own folder) is beside the download; and the download's path in it. FALSE
// with an HRESULT when either path would not fit or the folder cannot be made.
static BOOL make_download_folder(wchar_t *folder, size_t folder_cap, wchar_t *file, size_t file_cap, HRESULT *hr)
{
    wchar_t tmp[MAX_PATH];
    DWORD n = GetTempPathW((DWORD)capacity_of(tmp), tmp);
    if (!n || n >= capacity_of(tmp)) {
        *hr = HRESULT_FROM_WIN32(n ? ERROR_FILENAME_EXCED_RANGE : GetLastError());
        return FALSE;
    }
    BYTE random[16];
    if (!RtlGenRandom(random, sizeof random)) {
        *hr = HRESULT_FROM_WIN32(GetLastError());
        return FALSE;
    }
    static const wchar_t k_hex[] = L"0123456789abcdef";
    wchar_t name[2 * sizeof random + 1];
    for (size_t i = 0; i < sizeof random; i++) {
        name[2 * i] = k_hex[random[i] >> 4];
        name[2 * i + 1] = k_hex[random[i] & 15];
    }
    name[2 * sizeof random] = 0;
    // Both paths are formed before anything is made: a cut one is never used.
    *hr = StringCchPrintfW(folder, folder_cap, L"%sorvane-vs-%s", tmp, name);
    if (SUCCEEDED(*hr))
        *hr = StringCchPrintfW(file, file_cap, L"%s\\vs_BuildTools_orvane_%lu_%lu.exe", folder, GetCurrentProcessId(),
                               GetTickCount());
    if (FAILED(*hr)) return FALSE;
    if (!CreateDirectoryW(folder, NULL)) { // never an existing one
        *hr = HRESULT_FROM_WIN32(GetLastError());
        return FALSE;
    }
    return TRUE;
}

static HANDLE hold_checked(const wchar_t *path, sig_check_t *check);
static void say_refusal(const sig_check_t *check);

// Downloads the bootstrapper into the new folder; FALSE after its message.
static BOOL download_bootstrapper(const wchar_t *file)
{
    url_download_fn download = (url_download_fn)system_proc(L"urlmon.dll", "URLDownloadToFileW");
    BOOL com = com_enter();
    HRESULT hr = download ? download(NULL, VS_URL, file, 0, NULL) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    com_leave(com);
    if (FAILED(hr) || !file_exists(file)) {
        say(tx_download_failed(), VS_URL, (unsigned)(FAILED(hr) ? hr : 0));
        return FALSE;
    }
    return TRUE;
}

// Starts the bootstrapper elevated, its administrator prompt owned by our
// window (an unowned one only flashes in the taskbar). The process handle, or
// NULL after its message and the Windows error (1223: the player declined).
// The apartment lasts only for the start, not for the long wait.
static HANDLE start_elevated(const wchar_t *file, const wchar_t *params)
{
    SHELLEXECUTEINFOW sei;
    ZeroMemory(&sei, sizeof sei);
    sei.cbSize = sizeof sei;
    // No shell error box either: an unowned box from the worker would hide
    // behind the window; the log says what went wrong.
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    sei.hwnd = g_wnd;
    sei.lpVerb = L"runas";
    sei.lpFile = file;
    sei.lpParameters = params;
    sei.nShow = SW_SHOWNORMAL;
    BOOL com = com_enter();
    BOOL ok = ShellExecuteExW(&sei);
    DWORD error = ok ? 0 : GetLastError();
    com_leave(com);
    if (ok && sei.hProcess) return sei.hProcess;
    say(L"%s", tx_vs_start_failed());
    if (!ok) say(tx_windows_error(), error);
    return NULL;
}

// Locks and checks the download, then runs it elevated and waits for it; its
// exit code in *code. FALSE after its message when it is refused or cannot
// start. Locked before the check and until the program has ended: what ran
// is what was checked.
static BOOL run_checked_bootstrapper(const wchar_t *file, DWORD *code)
{
    sig_check_t check;
    HANDLE lock = hold_checked(file, &check);
    if (lock == INVALID_HANDLE_VALUE) {
        say(L"%s", tx_not_signed());
        say_refusal(&check); // a broken download told apart from a replaced one
        return FALSE;
    }
    say(L"%s", tx_signed_ok());

    wchar_t existing[PATH_CAP], params[2048];
    existing_buildtools(existing, capacity_of(existing));
    vs_parameters(existing, params, capacity_of(params));

    status(tx_status_installing_vs());
    HANDLE process = start_elevated(file, params);
    if (process) {
        // Under Wine the bootstrapper joins the job and ends with the window.
        // On Windows our medium-integrity process may not put an elevated one
        // into its job (access denied): Microsoft's installer then outlives
        // the window, the safer outcome for a half-done Visual Studio install.
        if (g_job) AssignProcessToJobObject(g_job, process);
        WaitForSingleObject(process, INFINITE);
        if (!GetExitCodeProcess(process, code)) *code = 1;
        CloseHandle(process);
    }
    CloseHandle(lock);
    return process != NULL;
}

// The player's consent to the download: asked, or given in advance by an
// unattended install with /herramientas (without it, nothing is fetched).
static BOOL download_allowed(void)
{
    if (g_unattended.on) {
        if (!g_unattended.tools) {
            InterlockedExchange(&g_unattended.no_tools, 1);
            say(L"%s", tx_tools_not_allowed());
            return FALSE;
        }
        say(tx_tools_allowed(), VS_LICENSE);
        return TRUE;
    }
    wchar_t question[2048];
    FORMAT(question, L"%s%s%s", tx_vs_question_head(), VS_LICENSE, tx_vs_question_tail());
    return ask(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Before the Build Tools are offered: a system drive short of their space is
// said in the log and the user asked whether to go on. FALSE: stop, as after
// a declined consent.
static BOOL vs_space_accepted(void)
{
    wchar_t drive[MAX_PATH], line[512], question[1024];
    ULONGLONG free_bytes;
    if (system_drive_fits_vs(drive, capacity_of(drive), &free_bytes)) return TRUE;
    // Free space cut (never rounded) to tenths: 6.96 GB is not shown as the 7.0 needed.
    const ULONGLONG gib = 1073741824ULL;
    FORMAT(line, tx_vs_space_low(), drive, (double)(free_bytes * 10 / gib) / 10.0, (double)VS_NEED_BYTES / gib);
    say(L"%s", line);
    FORMAT(question, L"%s\n\n%s", line, tx_vs_space_question());
    return go_on_anyway(NULL, question);
}

BOOL install_vs(wchar_t *vs, size_t cap)
{
    if (!vs_space_accepted()) return FALSE;
    if (!download_allowed()) return FALSE;

    status(tx_status_downloading());
    wchar_t folder[MAX_PATH], file[MAX_PATH];
    HRESULT hr = S_OK;
    if (!make_download_folder(folder, capacity_of(folder), file, capacity_of(file), &hr)) {
        say(tx_download_failed(), VS_URL, (unsigned)hr);
        return FALSE;
    }
    DWORD code = 1;
    BOOL ran = download_bootstrapper(file) && run_checked_bootstrapper(file, &code);
    // Failed, refused, not started or ended: the download and its folder go.
    DeleteFileW(file);
    RemoveDirectoryW(folder);
    if (!ran) return FALSE;

    say(tx_vs_finished(), code);
    if (code == 3010) say(L"%s", tx_vs_restart());
    if (find_vs(vs, cap)) return TRUE;
    say(L"%s", tx_vs_still_missing());
    return FALSE;
}

// ---- Microsoft signature check --------------------------------------------------------

typedef LONG(WINAPI *verify_trust_fn)(HWND, GUID *, LPVOID);
typedef CRYPT_PROVIDER_DATA *(WINAPI *prov_data_fn)(HANDLE);
typedef CRYPT_PROVIDER_SGNR *(WINAPI *prov_signer_fn)(CRYPT_PROVIDER_DATA *, DWORD, BOOL, DWORD);
typedef CRYPT_PROVIDER_CERT *(WINAPI *prov_cert_fn)(CRYPT_PROVIDER_SGNR *, DWORD);
typedef DWORD(WINAPI *cert_name_fn)(PCCERT_CONTEXT, DWORD, DWORD, void *, LPWSTR, DWORD);


// The signing certificate's simple display name into name; its length as
// CertGetNameStringW returns it (terminator included), 0 when there is none.
static DWORD signer_name(HANDLE state, wchar_t *name, size_t cap)
{
    if (cap) name[0] = 0;
    prov_data_fn prov_data = (prov_data_fn)system_proc(L"wintrust.dll", "WTHelperProvDataFromStateData");
    prov_signer_fn prov_signer = (prov_signer_fn)system_proc(L"wintrust.dll", "WTHelperGetProvSignerFromChain");
    prov_cert_fn prov_cert = (prov_cert_fn)system_proc(L"wintrust.dll", "WTHelperGetProvCertFromChain");
    cert_name_fn cert_name = (cert_name_fn)system_proc(L"crypt32.dll", "CertGetNameStringW");
    if (!prov_data || !prov_signer || !prov_cert || !cert_name || !cap) return 0;

    CRYPT_PROVIDER_DATA *data = prov_data(state);
    CRYPT_PROVIDER_SGNR *signer = data ? prov_signer(data, 0, FALSE, 0) : NULL;
    CRYPT_PROVIDER_CERT *cert = signer ? prov_cert(signer, 0) : NULL;
    if (!cert || !cert->pCert) return 0;
    DWORD n = cert_name(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, NULL, name, (DWORD)cap);
    name[cap - 1] = 0;
    return n <= cap ? n : (DWORD)cap;
}

// The whole returned name must be Microsoft's: a name that merely starts
// with it, before an embedded NUL, is someone else's.
static BOOL is_microsoft_name(const wchar_t *name, DWORD n)
{
    return n == capacity_of(MICROSOFT_SIGNER) && wmemcmp(name, MICROSOFT_SIGNER, n) == 0;
}

// Verifies the signature of path (read through file when it is given) and
// names its signer; the verdict in *check.
static void check_signature(const wchar_t *path, HANDLE file, sig_check_t *check)
{
    verify_trust_fn verify = (verify_trust_fn)system_proc(L"wintrust.dll", "WinVerifyTrust");
    if (!verify) {
        check->verdict = SIG_INVALID;
        check->error = (DWORD)HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
        return;
    }

    WINTRUST_FILE_INFO info;
    ZeroMemory(&info, sizeof info);
    info.cbStruct = sizeof info;
    info.pcwszFilePath = path;
    info.hFile = file;

    WINTRUST_DATA trust;
    ZeroMemory(&trust, sizeof trust);
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &info;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    LONG result = verify(NULL, &action, &trust);
    check->error = (DWORD)result;
    if (result == TRUST_E_NOSIGNATURE) {
        check->verdict = SIG_UNSIGNED;
    } else if (result != 0) {
        check->verdict = SIG_INVALID;
    } else {
        check->signer_len = signer_name(trust.hWVTStateData, check->signer, capacity_of(check->signer));
        check->verdict = is_microsoft_name(check->signer, check->signer_len) ? SIG_MICROSOFT : SIG_OTHER_SIGNER;
    }

    trust.dwStateAction = WTD_STATEACTION_CLOSE; // always release the verification state
    verify(NULL, &action, &trust);
}

BOOL signed_by_microsoft(const wchar_t *path)
{
    sig_check_t check;
    ZeroMemory(&check, sizeof check);
    check_signature(path, NULL, &check);
    return check.verdict == SIG_MICROSOFT;
}

// A path as Windows reports it for a handle, without its \\?\ prefix
// (\\?\UNC\server\share becomes \\server\share).
static const wchar_t *without_long_prefix(wchar_t *path)
{
    if (wcsncmp(path, L"\\\\?\\UNC\\", 8) == 0) {
        path[6] = L'\\';
        return path + 6;
    }
    return wcsncmp(path, L"\\\\?\\", 4) == 0 ? path + 4 : path;
}

// Whether the open handle is the plain file that path names: no reparse
// point, and the handle's own path is the named one in its long form
// (letter case compared for A-Z only, as everywhere in this program).
static BOOL handle_is_named_file(HANDLE file, const wchar_t *path)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return FALSE;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return FALSE;
    DWORD a = GetFileAttributesW(path);
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_REPARSE_POINT)) return FALSE;

    wchar_t full[PATH_CAP], named[PATH_CAP], opened[PATH_CAP];
    DWORD n = GetFullPathNameW(path, (DWORD)capacity_of(full), full, NULL);
    if (!n || n >= capacity_of(full)) return FALSE;
    n = GetLongPathNameW(full, named, (DWORD)capacity_of(named)); // a short 8.3 name as the file's own
    if (!n || n >= capacity_of(named)) return FALSE;
    n = GetFinalPathNameByHandleW(file, opened, (DWORD)capacity_of(opened), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (!n || n >= capacity_of(opened)) return FALSE;
    const wchar_t *a_path = without_long_prefix(named), *b_path = without_long_prefix(opened);
    return wcslen(a_path) == wcslen(b_path) && ascii_ieq(a_path, b_path, wcslen(a_path));
}

static HANDLE hold_checked(const wchar_t *path, sig_check_t *check)
{
    ZeroMemory(check, sizeof *check);
    // Read sharing only: nobody may write, replace or delete it while we
    // hold it. A link is opened as itself, never followed, and refused.
    HANDLE lock =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (lock == INVALID_HANDLE_VALUE) {
        check->verdict = SIG_UNOPENED;
        check->error = GetLastError();
        return INVALID_HANDLE_VALUE;
    }
    if (!handle_is_named_file(lock, path)) {
        check->verdict = SIG_LINK;
    } else {
        check_signature(path, lock, check); // read through the lock: the checked bytes are the held ones
    }
    if (check->verdict != SIG_MICROSOFT) {
        CloseHandle(lock);
        return INVALID_HANDLE_VALUE;
    }
    return lock;
}

HANDLE hold_if_microsoft(const wchar_t *path)
{
    sig_check_t check;
    return hold_checked(path, &check);
}

// One line for the install log on why a file was refused.
static void say_refusal(const sig_check_t *check)
{
    switch (check->verdict) {
    case SIG_MICROSOFT: return;
    case SIG_UNOPENED: say(tx_why_unopened(), check->error); return;
    case SIG_LINK: say(L"%s", tx_why_link()); return;
    case SIG_UNSIGNED: say(L"%s", tx_why_unsigned()); return;
    case SIG_INVALID: say(tx_why_invalid(), check->error); return;
    case SIG_OTHER_SIGNER: break;
    }
    // The name as found, over its whole returned length, on one line: what
    // is not printable (an embedded NUL, a line break) shows as U+FFFD.
    wchar_t shown[SIGNER_CAP];
    DWORD n = check->signer_len ? check->signer_len - 1 : 0;
    for (DWORD i = 0; i < n; i++) shown[i] = check->signer[i] < 0x20 || check->signer[i] == 0x7F ? 0xFFFD : check->signer[i];
    shown[n] = 0;
    say(tx_why_signer(), shown);
}

// The file that /comprobar-firma-y-abrir checks and runs, as a full path;
// FALSE for a name the shell could take for some other file: one without an
// extension (the shell would try name.exe, name.com ... first), with a
// stream or wildcard, or one that does not fit.
BOOL open_target(const wchar_t *arg, wchar_t *out, size_t cap)
{
    if (!cap) return FALSE;
    out[0] = 0;
    if (!arg[0]) return FALSE;
    DWORD n = GetFullPathNameW(arg, (DWORD)cap, out, NULL);
    if (!n || n >= cap) {
        out[0] = 0;
        return FALSE;
    }
    BOOL full = is_full_path(out);
    const wchar_t *rest = out + (out[1] == L':' ? 3 : 2);
    const wchar_t *name = wcsrchr(out, L'\\');
    name = name ? name + 1 : out;
    const wchar_t *dot = wcsrchr(name, L'.');
    BOOL ok = full && !wcspbrk(rest, L":*?\"<>|") && dot && dot[1] && name[wcslen(name) - 1] != L' ';
    if (!ok) out[0] = 0;
    return ok;
}

int signature_mode(const wchar_t *path, BOOL open)
{
    wchar_t target[PATH_CAP];
    if (open) { // what is checked is exactly what runs
        if (!open_target(path, target, capacity_of(target))) return 1;
        path = target;
    }
    HANDLE lock = hold_if_microsoft(path);
    if (lock == INVALID_HANDLE_VALUE) return 1;
    if (!open) {
        CloseHandle(lock);
        return 0;
    }
    int code = 2;
    SHELLEXECUTEINFOW sei;
    ZeroMemory(&sei, sizeof sei);
    sei.cbSize = sizeof sei;
    // No error box from the shell either: this mode shows nothing, and a box
    // would keep it waiting for a user who is not there.
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    sei.lpFile = path;
    sei.nShow = SW_HIDE;
    BOOL com = com_enter();
    BOOL started = ShellExecuteExW(&sei) && sei.hProcess;
    com_leave(com);
    if (started) {
        WaitForSingleObject(sei.hProcess, INFINITE);
        DWORD exit_code;
        if (GetExitCodeProcess(sei.hProcess, &exit_code)) code = (int)exit_code;
        CloseHandle(sei.hProcess);
    }
    CloseHandle(lock); // last, after the program has ended
    return code;
}
