// The resources of the built Instalar-Orvane.exe, read back from the file.
#include "test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bits;
    DWORD bytes;
    WORD id;
};
struct GroupIconDir {
    WORD reserved, type, count;
    GroupIconEntry entries[1];
};
#pragma pack(pop)

class Resources : public ::testing::Test {
protected:
    HMODULE mod = NULL;
    void SetUp() override
    {
        mod = LoadLibraryExW(env_setup_exe().c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(mod, (HMODULE)NULL);
    }
    void TearDown() override { FreeLibrary(mod); }

    std::string resource(LPCWSTR type, LPCWSTR name, WORD lang = 1033)
    {
        HRSRC r = FindResourceExW(mod, type, name, lang);
        if (!r) return std::string();
        HGLOBAL g = LoadResource(mod, r);
        return std::string((const char *)LockResource(g), SizeofResource(mod, r));
    }

    std::vector<WORD> languages(LPCWSTR type, LPCWSTR name)
    {
        std::vector<WORD> langs;
        EnumResourceLanguagesW(
            mod, type, name,
            [](HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR p) -> BOOL {
                ((std::vector<WORD> *)p)->push_back(lang);
                return TRUE;
            },
            (LONG_PTR)&langs);
        return langs;
    }
};

TEST_F(Resources, IconGroupOneHasFiveImages)
{
    // Exactly one language is expected, so a second, localized copy of the group would fail here.
    EXPECT_EQ(languages(RT_GROUP_ICON, MAKEINTRESOURCEW(1)), std::vector<WORD>{1033});
    std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u);
    // The group resource is a 6-byte header followed by 14-byte entries, which pack(2) keeps back
    // to back as they are stored; entries[1] only gives the array a type, and the loop indexes the
    // entries by count.
    const GroupIconDir *dir = (const GroupIconDir *)group.data();
    ASSERT_EQ(dir->count, 5);
    const int sizes[5] = {16, 24, 32, 48, 256};
    for (int i = 0; i < 5; i++) {
        const GroupIconEntry &e = dir->entries[i];
        SCOPED_TRACE(sizes[i]);
        // The entry's width field is a single byte, so the icon format stores 256 as 0.
        EXPECT_EQ(e.width, sizes[i] == 256 ? 0 : sizes[i]);
        EXPECT_EQ(e.bits, 32);
        // Each entry names its image by RT_ICON id, and the byte count it records must equal the
        // size of that resource.
        std::string img = resource(RT_ICON, MAKEINTRESOURCEW(e.id));
        ASSERT_EQ(img.size(), e.bytes);
        if (sizes[i] == 256) {
            ASSERT_GE(img.size(), 24u);
            // The large image is stored as PNG: the 8-byte signature, then the 4-byte length of
            // the first chunk, then its type IHDR at offset 12.
            EXPECT_EQ(img.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
            EXPECT_EQ(img.substr(12, 4), "IHDR");
            // IHDR holds the width big-endian at offsets 16 to 19 and the height at 20 to 23; only
            // the two low bytes are combined, so 256 reads as 1 * 256 + 0.
            EXPECT_EQ((BYTE)img[18] * 256 + (BYTE)img[19], 256); // width
            EXPECT_EQ((BYTE)img[22] * 256 + (BYTE)img[23], 256); // height
        } else {
            // The smaller images are bare bitmaps with no file header, opening directly with a
            // 40-byte BITMAPINFOHEADER.
            const BITMAPINFOHEADER *h = (const BITMAPINFOHEADER *)img.data();
            EXPECT_EQ(h->biSize, 40u);
            EXPECT_EQ(h->biWidth, sizes[i]);
            // An icon bitmap's height counts the color image and its mask stacked, so a 16-pixel
            // icon records 32.
            EXPECT_EQ(h->biHeight, 2 * sizes[i]);
            EXPECT_EQ(h->biBitCount, 32);
        }
    }
    // The window class uses it.
    HICON icon = LoadIconW(mod, MAKEINTRESOURCEW(1));
    EXPECT_NE(icon, (HICON)NULL);
}

TEST_F(Resources, ManifestAsInvokerDpiAwareCommonControls6)
{
    EXPECT_EQ(languages(RT_MANIFEST, MAKEINTRESOURCEW(1)), std::vector<WORD>{1033});
    std::string m = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(m.empty());
    // Each fragment is found by plain substring search, so attribute order, quoting and spacing
    // must match the built manifest exactly.
    const char *must[] = {
        "manifestVersion=\"1.0\"",
        "<assemblyIdentity type=\"win32\" name=\"OrvanePort.Setup\" version=\"0.2.0.0\" "
        "processorArchitecture=\"amd64\"/>",
        "<description>Instalar Orvane</description>",
        "<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" "
        "processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>",
        "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
        ">true</dpiAware>",
    };
    for (const char *s : must) EXPECT_NE(m.find(s), std::string::npos) << s;
    // Each hit moves the search start one past it, so the count covers every occurrence and a
    // second supportedOS element fails the check.
    size_t os = 0, n = 0;
    while ((os = m.find("<supportedOS", os)) != std::string::npos) n++, os++;
    EXPECT_EQ(n, 1u);
}

TEST_F(Resources, VersionBlock)
{
    EXPECT_EQ(languages(RT_VERSION, MAKEINTRESOURCEW(1)), std::vector<WORD>{1033});
    std::string v = resource(RT_VERSION, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(v.empty());
    // VerQueryValue wants a writable copy of the block.
    std::vector<char> block(v.begin(), v.end());
    block.resize(block.size() * 2);
    VS_FIXEDFILEINFO *fi = NULL;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", (void **)&fi, &len));
    EXPECT_EQ(fi->dwFileVersionMS, 0x00000004u);
    EXPECT_EQ(fi->dwFileVersionLS, 0u);
    EXPECT_EQ(fi->dwProductVersionMS, 0x00000004u);
    EXPECT_EQ(fi->dwProductVersionLS, 0u);
    // 0x3F declares the six low flag bits meaningful, and the zero below sets none of them.
    EXPECT_EQ(fi->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fi->dwFileFlags, 0u);
    EXPECT_EQ(fi->dwFileOS, (DWORD)VOS_NT_WINDOWS32);
    EXPECT_EQ(fi->dwFileType, (DWORD)VFT_APP);
    EXPECT_EQ(fi->dwFileSubtype, 0u);

    const std::pair<const wchar_t *, const wchar_t *> strings[] = {
        {L"CompanyName", L"Brindlework (fan project)"},
        {L"FileDescription", L"Instalar Orvane (unofficial PC port, builds from your own ISO)"},
        {L"FileVersion", L"0.4.0.0"},
        {L"InternalName", L"setup_orvane"},
        {L"OriginalFilename", L"Instalar-Orvane.exe"},
        {L"ProductName", L"Quelmar Orvane PC port (fan project)"},
        {L"ProductVersion", L"0.4.0"},
    };
    for (const auto &s : strings) {
        wchar_t *value = NULL;
        // The block name is language 0409 and code page 04b0, that is 1200 (UTF-16), in hex; it
        // must agree with the Translation pair checked below.
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + s.first;
        ASSERT_TRUE(VerQueryValueW(block.data(), key.c_str(), (void **)&value, &len)) << ui_utf8(s.first);
        EXPECT_EQ(std::wstring(value), s.second);
    }
    WORD *tr = NULL;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", (void **)&tr, &len));
    // Four bytes is exactly one language and code page pair of two WORDs.
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(tr[0], 0x0409);
    EXPECT_EQ(tr[1], 1200);
}

TEST_F(Resources, PayloadIsAZipAsRcdata300)
{
    EXPECT_EQ(languages(RT_RCDATA, MAKEINTRESOURCEW(300)), std::vector<WORD>{1033});
    std::string zip = resource(RT_RCDATA, MAKEINTRESOURCEW(300));
    // 22 bytes is the smallest a zip can be, an empty archive's end record alone; the payload must
    // also begin with a local file header signature.
    ASSERT_GE(zip.size(), 22u);
    EXPECT_EQ(zip.substr(0, 4), std::string("PK\x03\x04", 4));
}

} // namespace
