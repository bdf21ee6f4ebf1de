// Stand-in web browser: registered as the opener of https addresses in the
// test prefix, it records the address it was asked to open.
#include "record.h"

int wmain(int argc, wchar_t **argv)
{
    record_append(std::string("url=") + (argc > 1 ? record_utf8(argv[1]) : std::string()) + "\n");
    return 0;
}
