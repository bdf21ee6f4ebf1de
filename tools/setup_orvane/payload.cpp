// Payload and toolchain: the embedded archive, the build script's command
// lines, the Build Tools, and the Microsoft signature check.
#include "setup_orvane.h"

#include <shellapi.h>
#include <softpub.h>
#include <strsafe.h>
#include <wincrypt.h>
#include <wintrust.h>

// ---- payload archive -------------------------------------------------------------

BOOL unpack_payload(const wchar_t *dir)
{
    HRSRC res = FindResourceW(NULL, MAKEINTRESOURCEW(RES_PAYLOAD), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    HGLOBAL loaded = res ? LoadResource(NULL, res) : NULL;
    const void *data = loaded ? LockResource(loaded) : NULL;
    DWORD size = res ? SizeofResource(NULL, res) : 0;
    if (!data || !size) {
        say(L"%s", tx_payload_missing());
        return FALSE;
    }

    wchar_t zip[PATH_CAP];
    HANDLE f = INVALID_HANDLE_VALUE;
    if (PATH_JOIN(zip, dir, L"_instalador.zip"))
        f = CreateFileW(zip, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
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

    wchar_t sys[MAX_PATH] = L"";
    GetSystemDirectoryW(sys, capacity_of(sys));
    wchar_t cmd[4096];
    // A command line that does not fit is not run: as a tar that cannot start.
    DWORD code = RUN_NOT_STARTED;
    if (SUCCEEDED(FORMAT(cmd, L"\"%s\\tar.exe\" -xf \"%s\" -C \"%s\"", sys, zip, dir))) code = run(cmd, dir, NULL, 0);
    DeleteFileW(zip);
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

// ---- Build Tools --------------------------------------------------------------------

#define VSWHERE_FIND                                                                                               \
    L"-version [17.0,18.0) -products * -requires " VS_COMPONENTS L" -property installationPath"
#define VSWHERE_BUILDTOOLS                                                                                         \
    L"-version [17.0,18.0) -products Microsoft.VisualStudio.Product.BuildTools -property installationPath"
#define VS_ADD                                                                                                     \
    L"--add Microsoft.VisualStudio.Workload.VCTools --add Microsoft.VisualStudio.Component.VC.CMake.Project "      \
    L"--includeRecommended --passive --wait --norestart"

static wchar_t s_vswhere_out[8192]; // one capture for every call; one worker at a time

void vswhere_path(wchar_t *out, size_t cap)
{
    wchar_t base[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"ProgramFiles(x86)", base, (DWORD)capacity_of(base));
    // Unset, or too long to be a real folder: the standard location.
    if (n == 0 || n >= capacity_of(base)) StringCchCopyW(base, capacity_of(base), L"C:\\Program Files (x86)");
    StringCchPrintfW(out, cap, L"%s\\Microsoft Visual Studio\\Installer\\vswhere.exe", base);
}

BOOL vswhere(const wchar_t *args, wchar_t *out, size_t cap)
{
    if (cap) out[0] = 0;
    wchar_t exe[MAX_PATH];
    vswhere_path(exe, capacity_of(exe));
    if (!file_exists(exe)) return FALSE;

    wchar_t cmd[2048];
    if (FAILED(FORMAT(cmd, L"\"%s\" -nologo %s", exe, args))) return FALSE;
    if (run(cmd, NULL, s_vswhere_out, capacity_of(s_vswhere_out)) != 0) return FALSE;

    wchar_t *lf = wcschr(s_vswhere_out, L'\n');
    if (lf) *lf = 0;
    StringCchCopyW(out, cap, s_vswhere_out);
    return cap && out[0] != 0;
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

// Downloads the bootstrapper to a new name in the temporary folder; FALSE
// after its message. A failed download's file is left as it is.
static BOOL download_bootstrapper(wchar_t *file, size_t cap)
{
    wchar_t tmp[MAX_PATH] = L"";
    GetTempPathW((DWORD)capacity_of(tmp), tmp);
    HRESULT hr = StringCchPrintfW(file, cap, L"%svs_BuildTools_orvane_%lu_%lu.exe", tmp, GetCurrentProcessId(),
                                  GetTickCount());
    if (SUCCEEDED(hr)) { // a cut name would be some other file
        DeleteFileW(file);
        url_download_fn download = (url_download_fn)system_proc(L"urlmon.dll", "URLDownloadToFileW");
        hr = download ? download(NULL, VS_URL, file, 0, NULL) : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    if (FAILED(hr) || !file_exists(file)) {
        say(tx_download_failed(), VS_URL, (unsigned)(FAILED(hr) ? hr : 0));
        return FALSE;
    }
    return TRUE;
}

// Locks and checks the download, then runs it elevated and waits for it; its
// exit code in *code. FALSE after its message when it is refused or cannot
// start. Locked before the check and until the program has ended: what ran
// is what was checked.
static BOOL run_checked_bootstrapper(const wchar_t *file, DWORD *code)
{
    HANDLE lock = hold_if_microsoft(file);
    if (lock == INVALID_HANDLE_VALUE) {
        say(L"%s", tx_not_signed());
        return FALSE;
    }
    say(L"%s", tx_signed_ok());

    wchar_t existing[PATH_CAP], params[2048];
    vswhere(VSWHERE_BUILDTOOLS, existing, capacity_of(existing));
    vs_parameters(existing, params, capacity_of(params));

    status(tx_status_installing_vs());
    SHELLEXECUTEINFOW sei;
    ZeroMemory(&sei, sizeof sei);
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    sei.lpVerb = L"runas";
    sei.lpFile = file;
    sei.lpParameters = params;
    sei.nShow = SW_SHOWNORMAL;
    BOOL started = ShellExecuteExW(&sei) && sei.hProcess;
    if (started) {
        if (g_job) AssignProcessToJobObject(g_job, sei.hProcess);
        WaitForSingleObject(sei.hProcess, INFINITE);
        if (!GetExitCodeProcess(sei.hProcess, code)) *code = 1;
        CloseHandle(sei.hProcess);
    } else {
        say(L"%s", tx_vs_start_failed());
    }
    CloseHandle(lock);
    return started;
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
    wchar_t question[2048];
    FORMAT(question, L"%s%s%s", tx_vs_question_head(), VS_LICENSE, tx_vs_question_tail());
    if (ask(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;

    status(tx_status_downloading());
    wchar_t file[MAX_PATH];
    if (!download_bootstrapper(file, capacity_of(file))) return FALSE;
    DWORD code = 1;
    BOOL ran = run_checked_bootstrapper(file, &code);
    DeleteFileW(file); // refused, not started or ended: the download goes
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

static BOOL signer_is_microsoft(HANDLE state)
{
    prov_data_fn prov_data = (prov_data_fn)system_proc(L"wintrust.dll", "WTHelperProvDataFromStateData");
    prov_signer_fn prov_signer = (prov_signer_fn)system_proc(L"wintrust.dll", "WTHelperGetProvSignerFromChain");
    prov_cert_fn prov_cert = (prov_cert_fn)system_proc(L"wintrust.dll", "WTHelperGetProvCertFromChain");
    cert_name_fn cert_name = (cert_name_fn)system_proc(L"crypt32.dll", "CertGetNameStringW");
    if (!prov_data || !prov_signer || !prov_cert || !cert_name) return FALSE;

    CRYPT_PROVIDER_DATA *data = prov_data(state);
    CRYPT_PROVIDER_SGNR *signer = data ? prov_signer(data, 0, FALSE, 0) : NULL;
    CRYPT_PROVIDER_CERT *cert = signer ? prov_cert(signer, 0) : NULL;
    if (!cert || !cert->pCert) return FALSE;
    wchar_t name[256];
    name[0] = 0;
    cert_name(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, NULL, name, (DWORD)capacity_of(name));
    return wcscmp(name, L"Microsoft Corporation") == 0;
}

BOOL signed_by_microsoft(const wchar_t *path)
{
    verify_trust_fn verify = (verify_trust_fn)system_proc(L"wintrust.dll", "WinVerifyTrust");
    if (!verify) return FALSE;

    WINTRUST_FILE_INFO file;
    ZeroMemory(&file, sizeof file);
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path;

    WINTRUST_DATA trust;
    ZeroMemory(&trust, sizeof trust);
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    trust.fdwRevocationChecks = WTD_REVOKE_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &file;
    trust.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    BOOL ok = verify(NULL, &action, &trust) == 0 && signer_is_microsoft(trust.hWVTStateData);

    trust.dwStateAction = WTD_STATEACTION_CLOSE; // always release the verification state
    verify(NULL, &action, &trust);
    return ok;
}

HANDLE hold_if_microsoft(const wchar_t *path)
{
    // Read sharing only: nobody may write, replace or delete it while we hold it.
    HANDLE lock = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (lock == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    if (!signed_by_microsoft(path)) {
        CloseHandle(lock);
        return INVALID_HANDLE_VALUE;
    }
    return lock;
}

int signature_mode(const wchar_t *path, BOOL open)
{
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
    if (ShellExecuteExW(&sei) && sei.hProcess) {
        WaitForSingleObject(sei.hProcess, INFINITE);
        DWORD exit_code;
        if (GetExitCodeProcess(sei.hProcess, &exit_code)) code = (int)exit_code;
        CloseHandle(sei.hProcess);
    }
    CloseHandle(lock); // last, after the program has ended
    return code;
}
