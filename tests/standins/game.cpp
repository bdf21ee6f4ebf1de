// Stand-in for the built game (Orvane.exe) and for the other programs the
// build leaves behind. Records how it was started; "--sleep MS" keeps it
// running, "--exit N" chooses its exit code.
#include "record.h"

#include <stdlib.h>
#include <wchar.h>

int wmain(int argc, wchar_t **argv)
{
    record_append(record_basics());
    int code = 0;
    for (int i = 1; i + 1 < argc; i++) {
        if (!wcscmp(argv[i], L"--sleep")) Sleep((DWORD)_wtoi(argv[i + 1]));
        if (!wcscmp(argv[i], L"--exit")) code = _wtoi(argv[i + 1]);
    }
    return code;
}
