// A program whose payload resource is empty or missing altogether (this
// source is built both ways).
#include "main_window_test.h"

namespace {

using UnpackMissing = MainWindowTest;

TEST_F(UnpackMissing, SaysTheFilesAreMissingAndWritesNothing)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(NULL, self, MAX_PATH);
    std::wstring name = self;
    name = name.substr(name.rfind(L'\\') + 1);
    std::wstring dir = env_scratch(L"unpack-missing-" + name);

    EXPECT_FALSE(unpack_payload(dir.c_str()));
    ui_pump();
    EXPECT_EQ(log_lines(), std::vector<std::wstring>{L"The bundled installer files are missing."});
    EXPECT_FALSE(env_exists(dir + L"\\_instalador.zip"));
}

} // namespace
