// Spying on the Win32 calls of the installer's code linked into a test
// program: that code calls through this program's import table, so pointing
// an entry of it elsewhere puts a spy in front of the real function.
#pragma once

#include <windows.h>

#include <string.h>

// The import-table entry of dll!function in this program, or NULL.
inline void **import_slot(const char *dll, const char *function)
{
    BYTE *base = (BYTE *)GetModuleHandleW(NULL);
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
    IMAGE_DATA_DIRECTORY dd = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dd.VirtualAddress); d->Name; d++) {
        if (_stricmp((const char *)(base + d->Name), dll)) continue;
        IMAGE_THUNK_DATA *names = (IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            IMAGE_IMPORT_BY_NAME *ibn = (IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            if (!strcmp((const char *)ibn->Name, function)) return (void **)&slots->u1.Function;
        }
    }
    return NULL;
}

// Puts fn in this program's import table in place of dll!name for as long
// as it lives; old is the real function.
struct import_patch {
    void **slot;
    void *old;
    import_patch(const char *dll, const char *name, void *fn)
    {
        slot = import_slot(dll, name);
        old = slot ? *slot : NULL;
        if (slot) put(fn);
    }
    ~import_patch()
    {
        if (slot) put(old);
    }
    import_patch(const import_patch &) = delete;
    import_patch &operator=(const import_patch &) = delete;
    void put(void *fn)
    {
        DWORD prot;
        VirtualProtect(slot, sizeof fn, PAGE_READWRITE, &prot);
        *slot = fn;
        VirtualProtect(slot, sizeof fn, prot, &prot);
    }
};
