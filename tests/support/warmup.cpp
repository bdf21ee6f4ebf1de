// Starts Wine's on-demand helpers (the desktop process, the RPC service)
// once, before any test: whatever process first needs them passes its
// standard handles on to them, and CTest would wait for those handles to
// close until the server ends.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

int wmain(void)
{
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    IShellLinkW *link = NULL;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&link)))
        link->Release();
    wchar_t *path = NULL;
    SHGetKnownFolderPath(FOLDERID_Programs, 0, NULL, &path);
    CoTaskMemFree(path);
    HWND w = CreateWindowExW(0, L"STATIC", L"warm-up", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
    if (w) DestroyWindow(w);
    CoUninitialize();
    return 0;
}
