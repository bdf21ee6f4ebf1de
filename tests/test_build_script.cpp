// The two command lines that run the payload's build script.
#include "setup_orvane.h"

#include "test_env.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// How the started program splits its command line (Python's own rules for
// these arguments are the same).
std::vector<std::wstring> argv_of(const std::wstring &cmdline)
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(cmdline.c_str(), &argc);
    // A NULL result from a failed split gives an empty vector instead of reading argc entries from
    // a null array.
    std::vector<std::wstring> out(argv, argv + (argv ? argc : 0));
    // The strings are copied into the vector before the array and its strings, which share one
    // allocation, are freed.
    LocalFree(argv);
    return out;
}

// The ISO path holds spaces, a colon and an en dash. Comparing the split argv, not just the text,
// proves the quoting keeps each path as one argument.
TEST(BuildScript, CheckAndBuildCommandLines)
{
    const wchar_t *python = L"C:\\Juegos\\Quelmar Orvane PC\\python\\python.exe";
    const wchar_t *iso = L"D:\\Mis ISO\\Quelmar: Orvane (USA) – copia.iso";
    wchar_t cmd[4096];

    iso_check_command(cmd, 4096, python, L"es", iso);
    EXPECT_EQ(std::wstring(cmd), L"\"C:\\Juegos\\Quelmar Orvane PC\\python\\python.exe\" -B tools\\instalar_orvane.py "
                                 L"--idioma es --comprobar-iso --iso \"D:\\Mis ISO\\Quelmar: Orvane (USA) – copia.iso\"");
    EXPECT_EQ(argv_of(cmd), (std::vector<std::wstring>{python, L"-B", L"tools\\instalar_orvane.py", L"--idioma",
                                                        L"es", L"--comprobar-iso", L"--iso", iso}));

    build_command(cmd, 4096, python, L"de", iso, FALSE);
    EXPECT_EQ(std::wstring(cmd), L"\"C:\\Juegos\\Quelmar Orvane PC\\python\\python.exe\" -B tools\\instalar_orvane.py "
                                 L"--idioma de --progreso-instalador --iso \"D:\\Mis ISO\\Quelmar: Orvane (USA) – "
                                 L"copia.iso\"");
    EXPECT_EQ(argv_of(cmd), (std::vector<std::wstring>{python, L"-B", L"tools\\instalar_orvane.py", L"--idioma",
                                                        L"de", L"--progreso-instalador", L"--iso", iso}));

    build_command(cmd, 4096, python, L"it", iso, TRUE);
    EXPECT_EQ(argv_of(cmd), (std::vector<std::wstring>{python, L"-B", L"tools\\instalar_orvane.py", L"--idioma",
                                                        L"it", L"--progreso-instalador", L"--iso", iso,
                                                        L"--regenerar"}));
    // The text ends with the closing quote, a space and the 11-letter flag: 1 + 1 + 11 = 13
    // characters.
    EXPECT_EQ(std::wstring(cmd).substr(wcslen(cmd) - 13), L"\" --regenerar");
}

TEST(BuildScript, CommandLinesAreCutAtTheBuffer)
{
    // The ISO path alone is over 5000 characters, longer than the 4096-character buffer.
    std::wstring iso = L"C:\\" + std::wstring(5000, L'i') + L".iso";
    wchar_t cmd[4096];
    // Filling with '#' exposes a missing terminator. A length of 4095 means the text fills the
    // buffer and the NUL lands in the last slot.
    wmemset(cmd, L'#', 4096);
    build_command(cmd, 4096, L"C:\\p\\python\\python.exe", L"en", iso.c_str(), TRUE);
    EXPECT_EQ(wcslen(cmd), 4095u);
    iso_check_command(cmd, 4096, L"C:\\p\\python\\python.exe", L"en", L"C:\\x.iso");
    std::wstring whole = cmd;
    // With a buffer of only 64, the command is cut to the first 63 characters of the full one
    // rather than refused.
    iso_check_command(cmd, 64, L"C:\\p\\python\\python.exe", L"en", L"C:\\x.iso");
    EXPECT_EQ(std::wstring(cmd), whole.substr(0, 63));
}

} // namespace
