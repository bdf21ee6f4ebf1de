/*
 * Finds this program's import-table entry for a function imported by name from a DLL, by walking
 * the import descriptors of its own image. import_patch writes a spy into that entry for as long
 * as it lives and writes the saved pointer back when destroyed.
 */
#include "import_patch.h"

#include <string.h>

void **import_slot(const char *dll, const char *name)
{
    BYTE *base = (BYTE *)GetModuleHandleW(NULL);
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
    IMAGE_DATA_DIRECTORY dd = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dd.VirtualAddress); d->Name; d++) {
        // DLL names are compared without case and function names exactly; entries imported by
        // ordinal have no name and are skipped.
        if (_stricmp((const char *)(base + d->Name), dll)) continue;
        IMAGE_THUNK_DATA *names = (IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            IMAGE_IMPORT_BY_NAME *ibn = (IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            if (!strcmp((const char *)ibn->Name, name)) return (void **)&slots->u1.Function;
        }
    }
    return NULL;
}

static void put(void **slot, void *fn)
{
    DWORD prot;
    // The table page may be read-only, so it is made writable for the single store and then given
    // its old protection back.
    VirtualProtect(slot, sizeof fn, PAGE_READWRITE, &prot);
    *slot = fn;
    VirtualProtect(slot, sizeof fn, prot, &prot);
}

import_patch::import_patch(const char *dll, const char *name, void *fn)
{
    slot = import_slot(dll, name);
    // With no slot found nothing is patched, and the destructor does nothing as well.
    old = slot ? *slot : NULL;
    if (slot) put(slot, fn);
}

import_patch::~import_patch()
{
    if (slot) put(slot, old);
}
