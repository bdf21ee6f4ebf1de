// A DLL with nothing in it: signed, it is a Microsoft-signed file that cannot
// be started as a program.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
