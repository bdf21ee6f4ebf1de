// Spying on the Win32 calls of the code linked into a test program: the
// installer's code calls every DLL function through this program's import
// table, so replacing an entry there puts a test's function in its place.
#pragma once

#include <windows.h>

// The import-table entry of dll!name in this program; NULL when the program
// does not import it by name.
void **import_slot(const char *dll, const char *name);

// Puts fn in place of dll!name for as long as it lives, then puts the
// original back. old is the original (call it to pass a call on); slot is
// NULL when the program does not import the function.
struct import_patch {
    void **slot;
    void *old;
    import_patch(const char *dll, const char *name, void *fn);
    ~import_patch();
    import_patch(const import_patch &) = delete;
    import_patch &operator=(const import_patch &) = delete;
};
