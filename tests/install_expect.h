// What an install leaves in the registry, checked the same way by the
// in-process tests and by the tests through the real window.
#pragma once

#include "test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#define ORVANE_UNINSTALL_KEY L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvanePCPort"
#define ORVANE_YOUTUBE_URL L"https://www.youtube.com/@brindlework"
#define ORVANE_HELP_URL L"https://github.com/brindlework/orvane-pc/issues"

struct reg_value {
    DWORD type = 0;
    std::vector<BYTE> data;
};

inline reg_value reg_read_value(const wchar_t *name)
{
    reg_value v;
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ORVANE_UNINSTALL_KEY, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return v;
    DWORD size = 0;
    if (RegQueryValueExW(k, name, NULL, &v.type, NULL, &size) == ERROR_SUCCESS) {
        v.data.resize(size);
        RegQueryValueExW(k, name, NULL, &v.type, v.data.data(), &size);
    }
    RegCloseKey(k);
    return v;
}

// A REG_SZ as stored: UTF-16 with its terminating NUL.
inline std::vector<BYTE> reg_sz(const std::wstring &s)
{
    const BYTE *p = (const BYTE *)s.c_str();
    return std::vector<BYTE>(p, p + (s.size() + 1) * 2);
}

inline std::vector<BYTE> reg_dword(DWORD d)
{
    const BYTE *p = (const BYTE *)&d;
    return std::vector<BYTE>(p, p + 4);
}

// The number of values of the entry (0 when there is none).
inline DWORD reg_value_count()
{
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ORVANE_UNINSTALL_KEY, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return 0;
    DWORD n = 0;
    RegQueryInfoKeyW(k, NULL, NULL, NULL, NULL, NULL, NULL, &n, NULL, NULL, NULL, NULL);
    RegCloseKey(k);
    return n;
}

// The twelve values for an install into dir, with their types and data.
inline void expect_uninstall_entry(const std::wstring &dir)
{
    std::wstring uninst = dir + L"\\Desinstalar Orvane.exe";
    const struct {
        const wchar_t *name;
        DWORD type;
        std::vector<BYTE> data;
    } expected[] = {
        {L"DisplayName", REG_SZ, reg_sz(L"Quelmar Orvane (PC)")},
        {L"DisplayVersion", REG_SZ, reg_sz(L"0.4.0")},
        {L"Publisher", REG_SZ, reg_sz(L"Brindlework")},
        {L"URLInfoAbout", REG_SZ, reg_sz(ORVANE_YOUTUBE_URL)},
        {L"HelpLink", REG_SZ, reg_sz(ORVANE_HELP_URL)},
        {L"InstallLocation", REG_SZ, reg_sz(dir)},
        {L"UninstallString", REG_SZ, reg_sz(L"\"" + uninst + L"\" /desinstalar")},
        {L"QuietUninstallString", REG_SZ, reg_sz(L"\"" + uninst + L"\" /desinstalar /desatendido")},
        {L"DisplayIcon", REG_SZ, reg_sz(uninst)},
        {L"NoModify", REG_DWORD, reg_dword(1)},
        {L"NoRepair", REG_DWORD, reg_dword(1)},
        {L"EstimatedSize", REG_DWORD, reg_dword(3788800)},
    };
    for (const auto &e : expected) {
        reg_value v = reg_read_value(e.name);
        EXPECT_EQ(v.type, e.type) << ui_utf8(e.name);
        EXPECT_EQ(v.data, e.data) << ui_utf8(e.name);
    }
}
