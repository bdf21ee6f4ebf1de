// The installer's size without its payload: the file's size minus the size
// of the RCDATA 300 resource.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <stdio.h>

static long long file_size(const wchar_t *path)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &a)) return -1;
    // Joins the high and low 32-bit halves into one 64-bit size; -1 when the attributes cannot be
    // read.
    return ((long long)a.nFileSizeHigh << 32) | a.nFileSizeLow;
}

// bench_exe_size <installer.exe> [<other.exe> ...]
int wmain(int argc, wchar_t **argv)
{
    if (argc < 2) return 2;
    // Loaded only as a data file and image resource, so no code in it runs; only its resources are
    // read.
    HMODULE mod = LoadLibraryExW(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    HRSRC res = mod ? FindResourceW(mod, MAKEINTRESOURCEW(300), RT_RCDATA) : NULL;
    // -1 marks a module or resource that could not be found.
    long long payload = res ? (long long)SizeofResource(mod, res) : -1;
    long long total = file_size(argv[1]);
    if (mod) FreeLibrary(mod);
    if (total < 0 || payload < 0) {
        printf("exe size: cannot read %ls\n", argv[1]);
        return 1;
    }
    // For example, 1,000,000 total minus a 700,000 payload gives 300,000 bytes (293.0 KiB), which
    // is within the goal.
    long long rest = total - payload;
    printf("exe size: %lld bytes, payload resource %lld bytes\n", total, payload);
    printf("  without the payload   %lld bytes = %.1f KiB   (goal <= 300 KiB)\n", rest, rest / 1024.0);
    for (int i = 2; i < argc; i++) {
        long long s = file_size(argv[i]);
        const wchar_t *name = wcsrchr(argv[i], L'\\');
        // Prints only the name after the last backslash; s is -1 for a file that cannot be read.
        printf("  %-21ls %lld bytes = %.1f KiB\n", name ? name + 1 : argv[i], s, s / 1024.0);
    }
    // Exit code 0 only when the rest is at most 307,200 bytes.
    return rest <= 300 * 1024 ? 0 : 1;
}
