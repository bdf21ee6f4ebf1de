// The demo payload's stand-in for every program the build leaves behind
// (Orvane.exe, Jugar Orvane.exe, Configurar Orvane.exe, orvane_recomp.exe).
// It records how it was started, like the tests' other stand-ins, and says in
// a message box that the demo builds no game; with ORVANE_DEMO_QUIET set it
// shows nothing (the tests start it without anyone to close the box).
#include "record.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    record_append(record_basics());
    if (GetEnvironmentVariableW(L"ORVANE_DEMO_QUIET", NULL, 0)) return 0;

    const wchar_t *text;
    switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
    case LANG_SPANISH:
        text = L"Aquí empezaría el juego. La carga de demostración no compila ningún juego: solo enseña cómo "
               L"trabaja Instalar-Orvane.";
        break;
    case LANG_FRENCH:
        text = L"Le jeu démarrerait ici. La charge de démonstration ne compile aucun jeu : elle montre seulement "
               L"comment travaille Instalar-Orvane.";
        break;
    case LANG_GERMAN:
        text = L"Hier würde das Spiel starten. Die Demo-Nutzlast kompiliert kein Spiel, sie zeigt nur, wie "
               L"Instalar-Orvane arbeitet.";
        break;
    case LANG_ITALIAN:
        text = L"Qui partirebbe il gioco. Il carico dimostrativo non compila alcun gioco: mostra solo come "
               L"lavora Instalar-Orvane.";
        break;
    default:
        text = L"The game would start here. The demo payload builds no game: it only shows how Instalar-Orvane "
               L"works.";
    }
    MessageBoxW(NULL, text, L"Orvane (demo)", MB_ICONINFORMATION);
    return 0;
}
