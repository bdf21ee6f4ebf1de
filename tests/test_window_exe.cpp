// The real Instalar-Orvane.exe in install mode: its window, every control
// and its texts, in the language and at the DPI that CTest sets up.
#include "test_env.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads ORVANE_EXPECT_DPI and falls back to 96 when it is unset; a value that atoi cannot read
// gives 0.
int dpi()
{
    const char *d = getenv("ORVANE_EXPECT_DPI");
    return d ? atoi(d) : 96;
}

// The window's texts as the catalogue gives them: es, en, fr, de, it.
struct Texts {
    const wchar_t *t[5];
    // Picks the entry for env_expected_lang(), which indexes t in the es, en, fr, de, it order; a
    // NULL entry must be tested through t directly, as the description check does, before calling
    // this.
    std::wstring operator()() const { return t[env_expected_lang()]; }
};

const Texts k_title = {{L"Instalar - Quelmar Orvane (PC) 0.4.0", L"Install - Quelmar Orvane (PC) 0.4.0",
                        L"Installer - Quelmar Orvane (PC) 0.4.0", L"Installieren - Quelmar Orvane (PC) 0.4.0",
                        L"Installa - Quelmar Orvane (PC) 0.4.0"}};
const Texts k_iso_label = {{L"Tu ISO de Quelmar: Orvane (USA):", L"Your Quelmar: Orvane (USA) ISO:",
                            L"Votre ISO de Quelmar: Orvane (USA) :", L"Deine ISO von Quelmar: Orvane (USA):",
                            L"La tua ISO di Quelmar: Orvane (USA):"}};
const Texts k_browse = {{L"Buscar…", L"Browse…", L"Parcourir…", L"Durchsuchen…", L"Sfoglia…"}};
const Texts k_folder_label = {{L"Carpeta de instalación:", L"Install folder:", L"Dossier d’installation :",
                               L"Installationsordner:", L"Cartella di installazione:"}};
const Texts k_change = {{L"Cambiar…", L"Change…", L"Modifier…", L"Ändern…", L"Cambia…"}};
const Texts k_desktop = {{L"Crear acceso directo en el escritorio", L"Create a desktop shortcut",
                          L"Créer un raccourci sur le Bureau", L"Desktop-Verknüpfung erstellen",
                          L"Crea collegamento sul desktop"}};
const Texts k_ready = {{L"Elige tu ISO y pulsa Instalar.", L"Pick your ISO and press Install.",
                        L"Choisissez votre ISO et cliquez sur Installer.",
                        L"Wähle deine ISO und klicke auf Installieren.", L"Scegli la tua ISO e premi Installa."}};
const Texts k_credit = {{L"Hecho por Brindlework", L"Made by Brindlework", L"Réalisé par Brindlework",
                         L"Erstellt von Brindlework", L"Realizzato da Brindlework"}};
const Texts k_install = {{L"Instalar", L"Install", L"Installer", L"Installieren", L"Installa"}};
const Texts k_close = {{L"Cerrar", L"Close", L"Fermer", L"Schließen", L"Chiudi"}};
// The default install folder that control 102 holds when the window comes up.
const Texts k_folder = {{L"C:\\Juegos\\Quelmar Orvane PC", L"C:\\Games\\Quelmar Orvane PC",
                         L"C:\\Jeux\\Quelmar Orvane PC", L"C:\\Spiele\\Quelmar Orvane PC",
                         L"C:\\Giochi\\Quelmar Orvane PC"}};
// The text of the second control; only the es and en entries are compared word for word.
const Texts k_description = {
    {L"Prepara el juego a partir de tu propia ISO de Quelmar: Orvane (USA). Este instalador no incluye el juego: lo "
     L"copia de tu ISO y lo compila en tu PC. Si falta el compilador de Microsoft lo descarga (hace falta "
     L"Internet). Necesitas unos 4 GB libres y tarda un rato.",
     L"Prepares the game from your own Quelmar: Orvane (USA) ISO. This installer does not include the game: it "
     L"copies it from your ISO and compiles it on your PC. If Microsoft's compiler is missing it downloads it "
     L"(Internet needed). You need about 4 GB free and it takes a while.",
     NULL, NULL, NULL}}; // translated by us: checked for presence only

// One row of the layout in 96-DPI client coordinates, compared against the control at the same
// index.
struct Expected {
    const wchar_t *cls;
    std::wstring text; // empty pointer-less means "any"
    // When true, the control's text is not compared at all.
    bool any_text;
    // Only the low 16 bits and the tab-stop and scroll-bar bits of this are compared.
    LONG style;
    // id is the control's ID; the static controls here use 0.
    int x, y, w, h, id;
};

class WindowExe : public ::testing::Test {
protected:
    PROCESS_INFORMATION pi = {};
    HWND wnd = NULL;

    void SetUp() override
    {
        // Starts the setup program with an empty command line and keeps its process and thread
        // handles in pi.
        ASSERT_TRUE(ui_start(env_setup_exe(), L"", &pi));
        // Waits up to 20000 ms for a window of class OrvaneSetup belonging to that process.
        wnd = ui_wait_window(pi.dwProcessId, L"OrvaneSetup", 20000);
        ASSERT_NE(wnd, (HWND)NULL);
        ASSERT_TRUE(ui_sync(wnd));
    }

    // Kills the process, so each test starts from a freshly launched window.
    void TearDown() override { ui_kill(&pi); }
};

// The layout at 96 DPI, in the controls' order.
std::vector<Expected> layout()
{
    const LONG push = BS_PUSHBUTTON | WS_TABSTOP;
    // The order must be the order ui_controls returns; index 1 is the description that the
    // language test reads as c[1].
    return {
        {L"Static", L"Quelmar Orvane (PC)", false, 0, 16, 12, 590, 30, 0},
        {L"Static", L"", true, 0, 16, 46, 590, 66, 0},
        {L"Static", k_iso_label(), false, 0, 16, 120, 590, 18, 0},
        {L"Edit", L"", false, ES_AUTOHSCROLL | WS_TABSTOP, 16, 140, 480, 26, 100},
        {L"Button", k_browse(), false, push, 504, 139, 102, 28, 101},
        {L"Static", k_folder_label(), false, 0, 16, 176, 590, 18, 0},
        {L"Edit", k_folder(), false, ES_AUTOHSCROLL | WS_TABSTOP, 16, 196, 480, 26, 102},
        {L"Button", k_change(), false, push, 504, 195, 102, 28, 103},
        {L"Button", k_desktop(), false, BS_AUTOCHECKBOX | WS_TABSTOP, 16, 232, 590, 22, 104},
        {L"Static", k_ready(), false, SS_ENDELLIPSIS, 16, 264, 590, 20, 105},
        {L"msctls_progress32", L"", false, PBS_MARQUEE, 16, 288, 590, 14, 106},
        {L"Edit", L"", false,
         ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL, 16, 310, 590, 200,
         107},
        {L"Static", k_credit(), false, 0, 16, 512, 362, 18, 0},
        {L"Button", L"ModDB", false, push, 16, 532, 80, 22, 110},
        {L"Button", L"YouTube", false, push, 104, 532, 80, 22, 111},
        {L"Button", L"Ko-fi", false, push, 192, 532, 80, 22, 112},
        {L"Button", L"Patreon", false, push, 280, 532, 80, 22, 113},
        {L"Button", k_install(), false, BS_DEFPUSHBUTTON | WS_TABSTOP, 396, 522, 102, 30, 108},
        {L"Button", k_close(), false, push, 504, 522, 102, 30, 109},
    };
}

// The client area and every control where the layout puts them at layout_dpi.
void expect_layout(HWND wnd, int layout_dpi)
{
    // MulDiv rounds, so at 144 DPI 622 gives 933 and 566 gives 849, the sizes written out in
    // LayoutAndControls.
    auto at = [&](int v) { return MulDiv(v, layout_dpi, 96); };
    SIZE client = ui_client_size(wnd);
    EXPECT_EQ(client.cx, at(622));
    EXPECT_EQ(client.cy, at(566));
    const std::vector<Expected> want = layout();
    std::vector<ui_control> got = ui_controls(wnd);
    // Stops here on a count mismatch, so got[i] below stays in range.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        const Expected &e = want[i];
        const ui_control &c = got[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " " + ui_utf8(c.text));
        // Class names are compared without regard to case.
        EXPECT_EQ(_wcsicmp(c.cls.c_str(), e.cls), 0) << ui_utf8(c.cls);
        if (!e.any_text) EXPECT_EQ(c.text, e.text);
        EXPECT_EQ(c.id, e.id);
        // The low word holds the class-specific styles (BS_, ES_, SS_, PBS_); window styles such
        // as WS_VISIBLE are checked on their own below.
        EXPECT_EQ(c.style & 0xFFFF, e.style & 0xFFFF);
        EXPECT_EQ(c.style & (WS_TABSTOP | WS_VSCROLL | WS_HSCROLL), e.style & (WS_TABSTOP | WS_VSCROLL | WS_HSCROLL));
        EXPECT_TRUE(c.style & WS_CHILD);
        EXPECT_TRUE(c.visible);
        // Only the Edit controls may have, and must have, the sunken client edge.
        EXPECT_EQ((c.exstyle & WS_EX_CLIENTEDGE) != 0, std::wstring(e.cls) == L"Edit");
        EXPECT_EQ(c.rect.left, at(e.x));
        EXPECT_EQ(c.rect.top, at(e.y));
        EXPECT_EQ(c.rect.right - c.rect.left, at(e.w));
        EXPECT_EQ(c.rect.bottom - c.rect.top, at(e.h));
    }
}

TEST_F(WindowExe, LayoutAndControls)
{
    SIZE client = ui_client_size(wnd);
    // Written out for 96 and 144 DPI rather than derived with MulDiv.
    EXPECT_EQ(client.cx, dpi() == 144 ? 933 : 622);
    EXPECT_EQ(client.cy, dpi() == 144 ? 849 : 566);
    LONG style = GetWindowLongW(wnd, GWL_STYLE);
    // Caption, system menu and minimize box on; maximize box and sizing border off.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME),
              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    // No extended style is allowed except WS_EX_WINDOWEDGE.
    EXPECT_EQ(GetWindowLongW(wnd, GWL_EXSTYLE) & ~(WS_EX_WINDOWEDGE), 0);
    expect_layout(wnd, dpi());
}

// Edges are inclusive: a rectangle that touches the area's border still counts as inside.
bool inside(const RECT &r, const RECT &area)
{
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

std::string rect_text(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The whole window inside the work area of its monitor. Where it fits at the
// screen's DPI, the layout is exactly the one above; on a screen too small
// for it (ORVANE_EXPECT_SCALED), the same layout scaled by the largest
// factor (a whole DPI) that fits.
TEST_F(WindowExe, LayoutFitsTheWorkArea)
{
    MONITORINFO mi;
    ZeroMemory(&mi, sizeof mi);
    mi.cbSize = sizeof mi;
    // rcWork is the monitor's area without the taskbar, for the monitor nearest the window.
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &mi));
    const RECT work = mi.rcWork;
    RECT window;
    ASSERT_TRUE(GetWindowRect(wnd, &window));
    EXPECT_TRUE(inside(window, work)) << rect_text(window) << " in " << rect_text(work);
    // Checked separately so that a failure names the button that lies outside the work area.
    for (int id : {108, 109}) { // Install and Close
        RECT r;
        ASSERT_TRUE(GetWindowRect(ui_item(wnd, id), &r));
        EXPECT_TRUE(inside(r, work)) << id << ": " << rect_text(r) << " in " << rect_text(work);
    }

    // The frame as the window has it; the layout DPI that fits with it.
    SIZE client = ui_client_size(wnd);
    // The non-client frame, taken as the window size minus the client size.
    SIZE frame = {window.right - window.left - client.cx, window.bottom - window.top - client.cy};
    // For example, at 144 DPI on a 720-pixel-high work area, 849 plus the frame does not fit, so d
    // drops one DPI at a time until MulDiv(566, d, 96) plus the frame does.
    auto fits = [&](int d) {
        return MulDiv(622, d, 96) + frame.cx <= work.right - work.left &&
               MulDiv(566, d, 96) + frame.cy <= work.bottom - work.top;
    };
    int d = dpi();
    while (!fits(d)) d--;
    const char *scaled = getenv("ORVANE_EXPECT_SCALED");
    // A nonzero ORVANE_EXPECT_SCALED means the screen is expected to be too small; otherwise the
    // window must fit at the full DPI.
    if (scaled && atoi(scaled))
        EXPECT_LT(d, dpi()) << "the screen is not too small for the window: nothing shown";
    else
        EXPECT_EQ(d, dpi()) << "the window does not fit this screen";
    // Whichever case applies, every control must sit where the layout puts it at the DPI found.
    expect_layout(wnd, d);
}

TEST_F(WindowExe, TitleAndTextsInTheWindowsLanguage)
{
    EXPECT_EQ(ui_text(wnd), k_title());
    std::vector<ui_control> c = ui_controls(wnd);
    ASSERT_GE(c.size(), 2u);
    // For languages with a NULL entry the text is only required to exist, at more than 100
    // characters.
    if (k_description.t[env_expected_lang()])
        EXPECT_EQ(c[1].text, k_description());
    else
        EXPECT_GT(c[1].text.size(), 100u);
    // Control 105 is the status line and 102 the install-folder field.
    EXPECT_EQ(ui_text(ui_item(wnd, 105)), k_ready());
    EXPECT_EQ(ui_text(ui_item(wnd, 102)), k_folder());
}

TEST_F(WindowExe, ReadyStateAndCloseWithoutQuestion)
{
    // The keyboard starts in the ISO field.
    GUITHREADINFO gui = {sizeof gui};
    // Focus belongs to each GUI thread, so it is read from the installer's thread rather than this
    // process.
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(wnd, NULL), &gui));
    EXPECT_EQ(gui.hwndFocus, ui_item(wnd, 100));
    // The desktop-shortcut box starts checked.
    EXPECT_TRUE(ui_checked(ui_item(wnd, 104)));
    // 110 and 113 are the first and last link buttons.
    for (int id : {100, 101, 102, 103, 104, 108, 109, 110, 113}) EXPECT_TRUE(IsWindowEnabled(ui_item(wnd, id))) << id;
    // Control 107, the log pane, starts empty.
    EXPECT_EQ(ui_text(ui_item(wnd, 107)), L"");
    ASSERT_TRUE(ui_click(ui_item(wnd, 109)));
    // Starts at 99 so that an exit code that is never filled in cannot pass as 0.
    DWORD code = 99;
    EXPECT_TRUE(ui_wait_exit(pi.hProcess, 10000, &code));
    EXPECT_EQ(code, 0u);
    ui_msgbox box;
    // Close must end the program without any message box asking to confirm.
    EXPECT_FALSE(ui_find_msgbox(pi.dwProcessId, &box));
}

} // namespace
