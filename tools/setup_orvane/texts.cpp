// Every text the user sees, in Spanish, English, French, German and Italian.
// The order inside T5 is fixed: es, en, fr, de, it.
#include "setup_orvane.h"

// ---- main window -------------------------------------------------------------

const wchar_t *tx_install_word(void)
{
    // The five words here are the same as in tx_install_button. They are separate functions, so
    // editing one leaves the other unchanged, and the button text quoted by tx_status_ready
    // follows tx_install_button.
    return T5("Instalar", "Install", "Installer", "Installieren", "Installa");
}

// Each long translation is split across adjacent string literals, which the compiler joins into
// one literal, so each language still counts as a single argument. A comma missing between two
// languages would merge them and leave the call one argument short. The "4 GB" here is plain text,
// not a computed value. tx_no_space repeats the same figure and only fills in the free space it is
// given.
const wchar_t *tx_description(void)
{
    return T5("Prepara el juego a partir de tu propia ISO de Quelmar: Orvane (USA). Este instalador no incluye "
              "el juego: lo copia de tu ISO y lo compila en tu PC. Si falta el compilador de Microsoft lo "
              "descarga (hace falta Internet). Necesitas unos 4 GB libres y tarda un rato.",
              "Prepares the game from your own Quelmar: Orvane (USA) ISO. This installer does not include the "
              "game: it copies it from your ISO and compiles it on your PC. If Microsoft's compiler is missing "
              "it downloads it (Internet needed). You need about 4 GB free and it takes a while.",
              "Prépare le jeu à partir de votre propre ISO de Quelmar: Orvane (USA). Ce programme n’inclut pas "
              "le jeu : il le copie depuis votre ISO et le compile sur votre PC. Si le compilateur de Microsoft "
              "est absent, il le télécharge (Internet requis). Il faut environ 4 Go libres et cela prend un "
              "moment.",
              "Bereitet das Spiel aus deiner eigenen ISO von Quelmar: Orvane (USA) vor. Das Spiel ist nicht "
              "enthalten: Es wird aus deiner ISO kopiert und auf deinem PC kompiliert. Fehlt der Compiler von "
              "Microsoft, wird er heruntergeladen (Internet nötig). Du brauchst etwa 4 GB freien Speicher, und "
              "es dauert eine Weile.",
              "Prepara il gioco a partire dalla tua ISO di Quelmar: Orvane (USA). Questo programma non include "
              "il gioco: lo copia dalla tua ISO e lo compila sul tuo PC. Se manca il compilatore di Microsoft, "
              "lo scarica (serve Internet). Servono circa 4 GB liberi e ci vuole un po’ di tempo.");
}

const wchar_t *tx_iso_label(void)
{
    // French puts a space before the colon (" :") and the other four languages do not.
    // tx_folder_label follows the same rule, so keep that spacing when editing any label.
    return T5("Tu ISO de Quelmar: Orvane (USA):", "Your Quelmar: Orvane (USA) ISO:",
              "Votre ISO de Quelmar: Orvane (USA) :", "Deine ISO von Quelmar: Orvane (USA):",
              "La tua ISO di Quelmar: Orvane (USA):");
}

const wchar_t *tx_browse(void)
{
    // Each entry ends with the single ellipsis character "…", not three full stops. The status
    // lines below and the %ls formats use the same character, so a search for "..." will not find
    // them.
    return T5("Buscar…", "Browse…", "Parcourir…", "Durchsuchen…", "Sfoglia…");
}

const wchar_t *tx_folder_label(void)
{
    // Like tx_iso_label, every entry ends in a colon, with a space before it only in French.
    return T5("Carpeta de instalación:", "Install folder:", "Dossier d’installation :", "Installationsordner:",
              "Cartella di installazione:");
}

const wchar_t *tx_change(void)
{
    // Same ellipsis rule as tx_browse: one "…" character at the end in every language.
    return T5("Cambiar…", "Change…", "Modifier…", "Ändern…", "Cambia…");
}

const wchar_t *tx_desktop_box(void)
{
    // Plain text with no placeholder, so callers pass no arguments with it.
    return T5("Crear acceso directo en el escritorio", "Create a desktop shortcut",
              "Créer un raccourci sur le Bureau", "Desktop-Verknüpfung erstellen", "Crea collegamento sul desktop");
}

const wchar_t *tx_status_ready(void)
{
    // The sentence quotes the install button's word in each language (Instalar, Install,
    // Installer, Installieren, Installa), the same words tx_install_button returns. Renaming the
    // button in one language needs the matching change in the same language here.
    return T5("Elige tu ISO y pulsa Instalar.", "Pick your ISO and press Install.",
              "Choisissez votre ISO et cliquez sur Installer.", "Wähle deine ISO und klicke auf Installieren.",
              "Scegli la tua ISO e premi Installa.");
}

const wchar_t *tx_credit(void)
{
    return T5("Hecho por Brindlework", "Made by Brindlework", "Réalisé par Brindlework", "Erstellt von Brindlework",
              "Realizzato da Brindlework");
}

const wchar_t *tx_install_button(void)
{
    // Each entry matches tx_install_word word for word. tx_status_ready quotes these words, so the
    // three stay in step only by hand.
    return T5("Instalar", "Install", "Installer", "Installieren", "Installa");
}

const wchar_t *tx_close(void)
{
    return T5("Cerrar", "Close", "Fermer", "Schließen", "Chiudi");
}

const wchar_t *tx_status_done(void)
{
    // The Spanish text opens with the inverted "¡" as well as closing with "!". Keep both marks
    // when editing it.
    return T5("¡Listo! Ya puedes jugar.", "Done! You can play now.", "C’est prêt ! Vous pouvez jouer.",
              "Fertig! Du kannst jetzt spielen.", "Pronto! Ora puoi giocare.");
}

const wchar_t *tx_play(void)
{
    // tx_done_box names this button by its word in each language (Jugar, Play, Jouer, Spielen,
    // Gioca). Change both together.
    return T5("Jugar", "Play", "Jouer", "Spielen", "Gioca");
}

const wchar_t *tx_done_box(void)
{
    // The shortcut name inside the marks is the same in all five languages, while the marks
    // differ: «» for Spanish, French and Italian, „“ for German, and an escaped \" pair for
    // English. The escapes keep the literal from ending early.
    return T5("Instalación terminada. Abre el juego con el acceso directo «Quelmar Orvane (PC)» o con el botón "
              "Jugar.",
              "Installation finished. Start the game with the \"Quelmar Orvane (PC)\" shortcut or the Play button.",
              "Installation terminée. Lancez le jeu avec le raccourci « Quelmar Orvane (PC) » ou le bouton Jouer.",
              "Installation abgeschlossen. Starte das Spiel über die Verknüpfung „Quelmar Orvane (PC)“ oder die "
              "Schaltfläche Spielen.",
              "Installazione completata. Avvia il gioco con il collegamento «Quelmar Orvane (PC)» o con il "
              "pulsante Gioca.");
}

const wchar_t *tx_status_failed(void)
{
    // No placeholder. The text only points the user to the log shown elsewhere in the window, so
    // it needs no arguments.
    return T5("No se ha podido terminar. Mira el registro de abajo.", "Could not finish. See the log below.",
              "Impossible de terminer. Consultez le journal ci-dessous.",
              "Die Installation konnte nicht abgeschlossen werden. Siehe Protokoll unten.",
              "Impossibile completare l’installazione. Consulta il registro qui sotto.");
}

const wchar_t *tx_retry(void)
{
    return T5("Reintentar", "Retry", "Réessayer", "Erneut versuchen", "Riprova");
}

const wchar_t *tx_close_question(void)
{
    // A question in every language. The Spanish opens with "¿", and the French keeps a space
    // before "?".
    return T5("La instalación no ha terminado. ¿Cancelarla y cerrar?",
              "The installation has not finished. Cancel it and close?",
              "L’installation n’est pas terminée. Voulez-vous l’annuler et fermer ?",
              "Die Installation ist noch nicht abgeschlossen. Abbrechen und schließen?",
              "L’installazione non è terminata. Annullarla e chiudere?");
}

const wchar_t *tx_games_word(void)
{
    // The five words match the folder names used in the example paths of tx_need_full_folder,
    // tx_accents_question and tx_folder_too_deep (Juegos, Games, Jeux, Spiele, Giochi). Keep them
    // aligned when a translation changes.
    return T5("Juegos", "Games", "Jeux", "Spiele", "Giochi");
}

const wchar_t *tx_link_moddb(void)
{
    // All five entries are identical, so this label reads the same in every language. The same
    // holds for the other three link labels below.
    return T5("ModDB", "ModDB", "ModDB", "ModDB", "ModDB");
}

const wchar_t *tx_link_youtube(void)
{
    return T5("YouTube", "YouTube", "YouTube", "YouTube", "YouTube");
}

const wchar_t *tx_link_kofi(void)
{
    return T5("Ko-fi", "Ko-fi", "Ko-fi", "Ko-fi", "Ko-fi");
}

const wchar_t *tx_link_patreon(void)
{
    return T5("Patreon", "Patreon", "Patreon", "Patreon", "Patreon");
}

// ---- install request and pickers ---------------------------------------------

// Pairs of description and pattern, each NUL-terminated, with a final extra NUL.
const wchar_t *tx_iso_filter(void)
{
    // Each embedded "\0" ends the text as far as wcslen-style functions see it, so this value
    // can't be measured or copied with plain string functions; only the first description would
    // survive. The explicit "\0" at the end, plus the terminator every literal gets, gives the
    // double NUL that ends the list. Every language keeps the same two patterns in the same order.
    return T5("ISO de Xbox (*.iso)\0*.iso\0Todos los archivos\0*.*\0",
              "Xbox ISO (*.iso)\0*.iso\0All files\0*.*\0",
              "ISO Xbox (*.iso)\0*.iso\0Tous les fichiers\0*.*\0",
              "Xbox-ISO (*.iso)\0*.iso\0Alle Dateien\0*.*\0",
              "ISO Xbox (*.iso)\0*.iso\0Tutti i file\0*.*\0");
}

const wchar_t *tx_iso_picker_title(void)
{
    // Unlike tx_need_iso, these titles carry no closing full stop in any language.
    return T5("Elige tu ISO de Quelmar: Orvane (USA)", "Pick your Quelmar: Orvane (USA) ISO",
              "Choisissez votre ISO de Quelmar: Orvane (USA)", "Wähle deine ISO von Quelmar: Orvane (USA)",
              "Scegli la tua ISO di Quelmar: Orvane (USA)");
}

const wchar_t *tx_folder_picker_title(void)
{
    // Only a question, with no example path and no placeholder.
    return T5("¿Dónde lo instalo?",
              "Where should it be installed?",
              "Où faut-il l’installer ?",
              "Wohin soll es installiert werden?",
              "Dove vuoi installarlo?");
}

const wchar_t *tx_need_iso(void)
{
    // Plain text with no placeholder. It shares its wording with tx_iso_picker_title apart from
    // "first" and the full stop.
    return T5("Elige primero tu ISO de Quelmar: Orvane (USA).", "First pick your Quelmar: Orvane (USA) ISO.",
              "Choisissez d’abord votre ISO de Quelmar: Orvane (USA).",
              "Wähle zuerst deine ISO von Quelmar: Orvane (USA).",
              "Scegli prima la tua ISO di Quelmar: Orvane (USA).");
}

const wchar_t *tx_need_full_folder(void)
{
    // Each "\\" in the source stands for one backslash, so the English text shows C:\Games\Quelmar
    // Orvane PC. The middle folder name is translated per language, matching tx_games_word.
    return T5("Elige una carpeta de instalación completa (por ejemplo C:\\Juegos\\Quelmar Orvane PC).",
              "Pick a full install folder (for example C:\\Games\\Quelmar Orvane PC).",
              "Choisissez un chemin complet pour le dossier d’installation (par exemple C:\\Jeux\\Quelmar Orvane "
              "PC).",
              "Wähle einen vollständigen Pfad als Installationsordner (zum Beispiel C:\\Spiele\\Quelmar Orvane "
              "PC).",
              "Scegli un percorso completo per la cartella di installazione (per esempio C:\\Giochi\\Quelmar "
              "Orvane PC).");
}

const wchar_t *tx_no_percent(void)
{
    // The "%" here is plain text, not a placeholder. Every language contains one and no other
    // conversion, so no argument goes with it.
    return T5("La carpeta de instalación no puede llevar el signo %.",
              "The install folder cannot contain a percent sign (%).",
              "Le dossier d’installation ne peut pas contenir le signe de pourcentage (%).",
              "Der Installationsordner darf kein Prozentzeichen (%) enthalten.",
              "La cartella di installazione non può contenere il simbolo di percentuale (%).");
}

const wchar_t *tx_foreign_folder(void)
{
    // Two %s placeholders in the same order in every language. The first stands alone between line
    // breaks. The second is followed by the literal \Quelmar Orvane PC, so "D:\Games" gives the
    // example line "D:\Games\Quelmar Orvane PC".
    return T5("La carpeta\n%s\nya contiene archivos ajenos a la instalación. Elige una carpeta nueva, vacía o con "
              "una instalación anterior, por ejemplo\n%s\\Quelmar Orvane PC",
              "The folder\n%s\nalready contains unrelated files. Choose a new, empty or previously installed "
              "folder, for example\n%s\\Quelmar Orvane PC",
              "Le dossier\n%s\ncontient déjà des fichiers sans rapport avec le jeu. Choisissez un dossier "
              "nouveau, vide ou contenant une installation précédente, par exemple\n%s\\Quelmar Orvane PC",
              "Der Ordner\n%s\nenthält bereits fremde Dateien. Wähle einen neuen oder leeren Ordner oder einen "
              "mit einer früheren Installation, zum Beispiel\n%s\\Quelmar Orvane PC",
              "La cartella\n%s\ncontiene già file estranei all’installazione. Scegli una cartella nuova, vuota o "
              "con un’installazione precedente, per esempio\n%s\\Quelmar Orvane PC");
}

const wchar_t *tx_accents_question(void)
{
    // No placeholder. The example path is fixed text, with the same translated middle folder as in
    // tx_need_full_folder, and every language ends in a question.
    return T5("La carpeta tiene tildes, eñes u otros caracteres especiales y la compilación podría fallar. Mejor "
              "algo como C:\\Juegos\\Quelmar Orvane PC. ¿Seguir de todas formas?",
              "The folder has accents or other special characters and compiling might fail. Better something "
              "like C:\\Games\\Quelmar Orvane PC. Continue anyway?",
              "Le dossier contient des accents ou d’autres caractères spéciaux et la compilation pourrait "
              "échouer. Mieux vaut quelque chose comme C:\\Jeux\\Quelmar Orvane PC. Continuer quand même ?",
              "Der Ordner enthält Akzente, Umlaute oder andere Sonderzeichen, und das Kompilieren könnte "
              "fehlschlagen. Besser etwas wie C:\\Spiele\\Quelmar Orvane PC. Trotzdem fortfahren?",
              "La cartella contiene accenti o altri caratteri speciali e la compilazione potrebbe non riuscire. "
              "Meglio qualcosa come C:\\Giochi\\Quelmar Orvane PC. Continuare comunque?");
}

const wchar_t *tx_folder_too_deep(void)
{
    // Placeholders in order: %u, an unsigned count, then %s after a line break. Given 15 and a
    // path, the English reads "Characters too many: 15. Choose … default one:" with the path on
    // the next line. The 260 is written into the text and is not filled in.
    return T5("La carpeta es demasiado profunda: con los archivos del juego y su compilación debajo, algunas rutas "
              "pasarían del límite de Windows de 260 caracteres. Caracteres de más: %u. Elige una carpeta más "
              "corta, por ejemplo la predeterminada:\n%s",
              "The folder is too deep: with the game's files and its build below it, some paths would pass "
              "Windows' limit of 260 characters. Characters too many: %u. Choose a shorter folder, for example "
              "the default one:\n%s",
              "Le dossier est trop profond : avec les fichiers du jeu et sa compilation en dessous, certains "
              "chemins dépasseraient la limite de Windows de 260 caractères. Caractères en trop : %u. Choisissez "
              "un dossier plus court, par exemple celui par défaut :\n%s",
              "Der Ordner liegt zu tief: Mit den Spieldateien und dem Build darunter würden manche Pfade die "
              "Grenze von Windows von 260 Zeichen überschreiten. Zeichen zu viel: %u. Wähle einen kürzeren "
              "Ordner, zum Beispiel den vorgegebenen:\n%s",
              "La cartella è troppo profonda: con i file del gioco e la sua compilazione al suo interno, alcuni "
              "percorsi supererebbero il limite di Windows di 260 caratteri. Caratteri in eccesso: %u. Scegli una "
              "cartella più corta, per esempio quella predefinita:\n%s");
}

const wchar_t *tx_synced_question(void)
{
    // One %s, set between two line breaks so the suggested folder stands on its own line, with the
    // question after it.
    return T5("La carpeta está dentro de OneDrive o de otra carpeta sincronizada con la nube. Sincronizar los "
              "miles de archivos de la compilación la hace más lenta y puede hacerla fallar. Mejor la carpeta "
              "predeterminada:\n%s\n¿Seguir de todas formas?",
              "The folder is inside OneDrive or another folder synced with the cloud. Syncing the thousands of "
              "files of the build slows it down and can make it fail. Better the default folder:\n%s\nContinue "
              "anyway?",
              "Le dossier se trouve dans OneDrive ou dans un autre dossier synchronisé avec le cloud. "
              "Synchroniser les milliers de fichiers de la compilation la ralentit et peut la faire échouer. "
              "Mieux vaut le dossier par défaut :\n%s\nContinuer quand même ?",
              "Der Ordner liegt in OneDrive oder einem anderen mit der Cloud synchronisierten Ordner. Das "
              "Synchronisieren der Tausenden Dateien des Builds bremst ihn und kann ihn scheitern lassen. Besser "
              "der vorgegebene Ordner:\n%s\nTrotzdem fortfahren?",
              "La cartella si trova in OneDrive o in un’altra cartella sincronizzata con il cloud. Sincronizzare "
              "le migliaia di file della compilazione la rallenta e può farla fallire. Meglio la cartella "
              "predefinita:\n%s\nContinuare comunque?");
}

const wchar_t *tx_thread_failed(void)
{
    // One %lu, so the caller's value must be an unsigned long. 5, for example, prints "(error 5)".
    return T5("No se ha podido iniciar la instalación (error %lu).",
              "Could not start the installation (error %lu).",
              "Impossible de démarrer l’installation (erreur %lu).",
              "Die Installation konnte nicht gestartet werden (Fehler %lu).",
              "Impossibile avviare l’installazione (errore %lu).");
}

// ---- build progress lines ------------------------------------------------------

const wchar_t *tx_label_other(void)
{
    // None of the tx_label_ texts carries an ellipsis or a placeholder. The "…" is added by the
    // %ls in tx_fmt_elapsed and tx_fmt_left, right after the label.
    return T5("Preparando el juego", "Preparing the game", "Préparation du jeu", "Spiel wird vorbereitet",
              "Preparazione del gioco");
}

const wchar_t *tx_label_parse(void)
{
    // Plain label; it gets its ellipsis only through the formats below.
    return T5("Leyendo el ejecutable de Xbox", "Reading the Xbox executable", "Lecture de l’exécutable Xbox",
              "Xbox-Programmdatei wird gelesen", "Lettura dell’eseguibile Xbox");
}

const wchar_t *tx_label_disasm(void)
{
    // Plain label, no placeholder.
    return T5("Desensamblando el código de Xbox", "Disassembling Xbox code", "Désassemblage du code Xbox",
              "Xbox-Code wird disassembliert", "Disassemblaggio del codice Xbox");
}

const wchar_t *tx_label_identify(void)
{
    // Plain label, no placeholder.
    return T5("Identificando funciones", "Identifying functions", "Identification des fonctions",
              "Funktionen werden erkannt", "Identificazione delle funzioni");
}

const wchar_t *tx_label_abi(void)
{
    // The German wording is longer here ("Funktionsaufrufe") than in the other languages. Keep
    // that in mind if the label's space is tight.
    return T5("Analizando llamadas", "Analyzing calls", "Analyse des appels", "Funktionsaufrufe werden analysiert",
              "Analisi delle chiamate");
}

const wchar_t *tx_label_generate(void)
{
    // Plain label, no placeholder.
    return T5("Generando el código C", "Generating C code", "Génération du code C", "C-Code wird erzeugt",
              "Generazione del codice C");
}

const wchar_t *tx_label_compile(void)
{
    // Plain label, no placeholder.
    return T5("Compilando el juego", "Compiling the game", "Compilation du jeu", "Spiel wird kompiliert",
              "Compilazione del gioco");
}

const wchar_t *tx_fmt_elapsed(void)
{
    // Arguments in order: a wide string for %ls, then two ints, with seconds zero-padded to two
    // digits. With "Compiling the game", 3 and 7 the English line is "Compiling the game… 3 min 07
    // s elapsed". Reordering the placeholders in one language would shift the arguments for that
    // language only.
    return T5("%ls… %d min %02d s transcurridos", "%ls… %d min %02d s elapsed", "%ls… %d min %02d s écoulées",
              "%ls… %d min %02d s vergangen", "%ls… %d min %02d s trascorsi");
}

const wchar_t *tx_fmt_left(void)
{
    // Same three arguments in the same order as tx_fmt_elapsed. With a label, 0 and 45 the English
    // gives "… about 0 min 45 s left in this step", because %d still prints a zero minute count.
    return T5("%ls… quedan unos %d min %02d s en este paso", "%ls… about %d min %02d s left in this step",
              "%ls… encore environ %d min %02d s pour cette étape", "%ls… noch etwa %d min %02d s für diesen Schritt",
              "%ls… circa %d min %02d s al termine di questa fase");
}

const wchar_t *tx_status_extracting(void)
{
    // Each status line ends with the "…" character and takes no arguments.
    return T5("Copiando los archivos del juego desde tu ISO…", "Copying the game files from your ISO…",
              "Copie des fichiers du jeu depuis votre ISO…", "Spieldateien werden aus deiner ISO kopiert…",
              "Copia dei file del gioco dalla tua ISO…");
}

const wchar_t *tx_status_translating(void)
{
    // No placeholder. "Several minutes" is fixed wording, not a measured time.
    return T5("Traduciendo el código del juego a C (varios minutos)…",
              "Translating the game code to C (several minutes)…",
              "Traduction du code du jeu en C (plusieurs minutes)…",
              "Spielcode wird in C übersetzt (mehrere Minuten)…",
              "Traduzione del codice del gioco in C (diversi minuti)…");
}

const wchar_t *tx_status_game(void)
{
    // No placeholder; ends in "…".
    return T5("Compilando el juego (puede tardar bastante)…",
              "Compiling the game (this can take a while)…",
              "Compilation du jeu (cela peut prendre un moment)…",
              "Spiel wird kompiliert (das kann eine Weile dauern)…",
              "Compilazione del gioco (può volerci un po’)…");
}

const wchar_t *tx_status_launcher(void)
{
    // No placeholder; ends in "…".
    return T5("Compilando el lanzador…",
              "Compiling the launcher…",
              "Compilation du lanceur…",
              "Launcher wird kompiliert…",
              "Compilazione del launcher…");
}

const wchar_t *tx_status_settings(void)
{
    // No placeholder; ends in "…".
    return T5("Compilando el configurador…",
              "Compiling the settings tool…",
              "Compilation de l’outil de configuration…",
              "Einstellungsprogramm wird kompiliert…",
              "Compilazione dello strumento di configurazione…");
}

// ---- install sequence ------------------------------------------------------------

const wchar_t *tx_status_preparing_folder(void)
{
    // No placeholder; ends in "…".
    return T5("Preparando la carpeta…", "Preparing the folder…", "Préparation du dossier…",
              "Ordner wird vorbereitet…", "Preparazione della cartella…");
}

const wchar_t *tx_folder_error(void)
{
    // Placeholders in order: %s, the folder, then %lu, the error number. The protected folder
    // names are fixed text in each language, and Windows' own name for the feature is quoted in
    // the local marks.
    return T5("Windows no deja crear la carpeta %s (error %lu). Si tienes activado «Acceso controlado a carpetas», "
              "Documentos, Escritorio, Imágenes… están protegidas: elige otra carpeta (la que sale por defecto "
              "vale).",
              "Windows does not allow creating the folder %s (error %lu). If \"Controlled folder access\" is on, "
              "Documents, Desktop, Pictures… are protected: pick another folder (the default one works).",
              "Windows ne permet pas de créer le dossier %s (erreur %lu). Si « Accès contrôlé aux dossiers » est "
              "activé, Documents, Bureau, Images… sont protégés : choisissez un autre dossier (celui par défaut "
              "fonctionne).",
              "Windows erlaubt nicht, den Ordner %s zu erstellen (Fehler %lu). Wenn „Überwachter Ordnerzugriff“ "
              "aktiv ist, sind Dokumente, Desktop, Bilder… geschützt: Wähle einen anderen Ordner (der "
              "Standardordner funktioniert).",
              "Windows non permette di creare la cartella %s (errore %lu). Se «Accesso alle cartelle controllato» "
              "è attivo, Documenti, Desktop, Immagini… sono protette: scegli un’altra cartella (quella "
              "predefinita funziona).");
}

const wchar_t *tx_log_where(void)
{
    // One %s for the log path. The rest is fixed advice with no further arguments.
    return T5("Registro de la instalación: %s (si algo falla, adjúntalo en la issue).",
              "Install log: %s (if something fails, attach it to the issue).",
              "Journal d’installation : %s (en cas de problème, joignez-le au ticket).",
              "Installationsprotokoll: %s (falls etwas fehlschlägt, hänge es an das Issue an).",
              "Registro dell’installazione: %s (se qualcosa va storto, allegalo alla issue).");
}

const wchar_t *tx_no_space(void)
{
    // %.1f takes a double and rounds to one decimal, so 2.46 prints as "2.5 GB". The "4 GB" is
    // plain text and does not change with the argument.
    return T5("No hay espacio: hacen falta unos 4 GB libres en esa unidad y hay %.1f GB.",
              "Not enough space: about 4 GB free are needed on that drive and there are %.1f GB.",
              "Espace insuffisant : il faut environ 4 Go libres sur ce lecteur et il n’y a que %.1f Go.",
              "Nicht genug Speicherplatz: Auf diesem Laufwerk werden etwa 4 GB benötigt, frei sind nur %.1f GB.",
              "Spazio insufficiente: servono circa 4 GB liberi su quell’unità e ce ne sono solo %.1f GB.");
}

const wchar_t *tx_status_copying(void)
{
    // No placeholder; ends in "…".
    return T5("Copiando los archivos del instalador…",
              "Copying the installer files…",
              "Copie des fichiers du programme d’installation…",
              "Installationsdateien werden kopiert…",
              "Copia dei file del programma di installazione…");
}

const wchar_t *tx_missing_after_unpack(void)
{
    // One %s, a name inserted mid-sentence; its position differs by language.
    return T5("Falta %s después de descomprimir.",
              "%s is missing after unpacking.",
              "%s est introuvable après la décompression.",
              "%s fehlt nach dem Entpacken.",
              "Manca %s dopo la decompressione.");
}

const wchar_t *tx_status_checking_iso(void)
{
    // No placeholder; ends in "…".
    return T5("Comprobando tu ISO…", "Checking your ISO…", "Vérification de votre ISO…", "Deine ISO wird geprüft…",
              "Verifica della tua ISO…");
}

const wchar_t *tx_bad_iso(void)
{
    // No placeholder. The accepted edition is named as fixed text in each language.
    return T5("Esa ISO no sirve. De momento solo funciona Quelmar: Orvane (USA).",
              "That ISO can't be used. For now only Quelmar: Orvane (USA) works.",
              "Cette ISO ne peut pas être utilisée. Pour l’instant, seul Quelmar: Orvane (USA) fonctionne.",
              "Diese ISO kann nicht verwendet werden. Derzeit funktioniert nur Quelmar: Orvane (USA).",
              "Questa ISO non si può usare. Per ora funziona solo Quelmar: Orvane (USA).");
}

const wchar_t *tx_status_looking_compiler(void)
{
    // No placeholder; ends in "…".
    return T5("Buscando el compilador de Microsoft…", "Looking for Microsoft's compiler…",
              "Recherche du compilateur de Microsoft…", "Compiler von Microsoft wird gesucht…",
              "Ricerca del compilatore di Microsoft…");
}

const wchar_t *tx_status_preparing_game(void)
{
    // No placeholder. The three steps in brackets are fixed words, not live progress.
    return T5("Preparando el juego (esto tarda: copia, traduce y compila)…",
              "Preparing the game (this takes a while: copy, translate, compile)…",
              "Préparation du jeu (cela prend du temps : copie, traduction, compilation)…",
              "Spiel wird vorbereitet (das dauert: kopieren, übersetzen, kompilieren)…",
              "Preparazione del gioco (ci vuole un po’: copia, traduzione, compilazione)…");
}

const wchar_t *tx_build_failed(void)
{
    // Note the order: %ld, a signed long code, comes before %s, a file name. tx_folder_error uses
    // the opposite order (string first). None of the languages ends with a full stop, because the
    // name ends the sentence.
    return T5("Ha fallado la preparación del juego (código %ld). Si abres una issue en GitHub, adjunta %s",
              "Preparing the game failed (code %ld). If you open an issue on GitHub, attach %s",
              "La préparation du jeu a échoué (code %ld). Si vous ouvrez un ticket sur GitHub, joignez %s",
              "Die Vorbereitung des Spiels ist fehlgeschlagen (Code %ld). Wenn du auf GitHub ein Issue "
              "eröffnest, hänge diese Datei an: %s",
              "La preparazione del gioco non è riuscita (codice %ld). Se apri una issue su GitHub, allega %s");
}

const wchar_t *tx_missing(void)
{
    // One %s. Shorter form of tx_missing_after_unpack with no "after unpacking" clause.
    return T5("Falta %s.",
              "%s is missing.",
              "%s est introuvable.",
              "%s fehlt.",
              "Manca %s.");
}

const wchar_t *tx_status_shortcuts(void)
{
    // No placeholder; ends in "…".
    return T5("Creando accesos directos…", "Creating shortcuts…", "Création des raccourcis…",
              "Verknüpfungen werden erstellt…", "Creazione dei collegamenti…");
}

const wchar_t *tx_uninstaller_failed(void)
{
    // One %lu, an unsigned long error number.
    return T5("No se pudo actualizar el desinstalador (error %lu).", "Could not update the uninstaller (error %lu).",
              "Impossible de mettre à jour le programme de désinstallation (erreur %lu).",
              "Das Deinstallationsprogramm konnte nicht aktualisiert werden (Fehler %lu).",
              "Impossibile aggiornare il programma di disinstallazione (errore %lu).");
}

// Any program of the install: the ISO check, the unpacking, the build, vswhere.
const wchar_t *tx_not_started(void)
{
    // Placeholders in order: %s, then %lu, in every language, including German, where the name
    // opens the sentence.
    return T5("No se pudo iniciar %s (error de Windows %lu).", "Could not start %s (Windows error %lu).",
              "Impossible de lancer %s (erreur Windows %lu).",
              "%s konnte nicht gestartet werden (Windows-Fehler %lu).",
              "Impossibile avviare %s (errore di Windows %lu).");
}

const wchar_t *tx_cancelled_by_close(void)
{
    // No placeholder; a past-tense report rather than a question like tx_close_question.
    return T5("La instalación se canceló al cerrar la ventana.", "The installation was cancelled by closing the window.",
              "L’installation a été annulée par la fermeture de la fenêtre.",
              "Die Installation wurde durch das Schließen des Fensters abgebrochen.",
              "L’installazione è stata annullata chiudendo la finestra.");
}

// ---- payload -----------------------------------------------------------------------

const wchar_t *tx_payload_missing(void)
{
    // No placeholder.
    return T5("Faltan los archivos incluidos en el instalador.",
              "The bundled installer files are missing.",
              "Les fichiers intégrés au programme d’installation sont manquants.",
              "Die im Installationsprogramm enthaltenen Dateien fehlen.",
              "Mancano i file inclusi nel programma di installazione.");
}

const wchar_t *tx_cannot_write(void)
{
    // One %s at the end and no closing full stop in any language, so the path is the last thing
    // shown.
    return T5("No se puede escribir en %s",
              "Cannot write to %s",
              "Impossible d’écrire dans %s",
              "In %s kann nicht geschrieben werden",
              "Impossibile scrivere in %s");
}

const wchar_t *tx_unpack_failed(void)
{
    // One %ld, a signed long. The tool name tar.exe is fixed text in every language.
    return T5("Falló la descompresión (tar.exe, código %ld).", "Unpacking failed (tar.exe, code %ld).",
              "La décompression a échoué (tar.exe, code %ld).", "Entpacken fehlgeschlagen (tar.exe, Code %ld).",
              "Decompressione non riuscita (tar.exe, codice %ld).");
}

// ---- Build Tools ---------------------------------------------------------------------

// The licence address stands between head and tail, on a line of its own.
const wchar_t *tx_vs_space_low(void)
{
    // Three placeholders in this order: %s for the drive, then two %.1f doubles for free and
    // needed space. "C:\", 3.24 and 7.0 give "(C:\) has 3.2 GB free; … about 7.0 GB there."
    return T5("La unidad del sistema (%s) tiene %.1f GB libres; las Build Tools de C++ de Microsoft necesitan unos "
              "%.1f GB en ella.",
              "The system drive (%s) has %.1f GB free; Microsoft's C++ Build Tools need about %.1f GB there.",
              "Le lecteur système (%s) a %.1f Go libres ; les Build Tools C++ de Microsoft y demandent environ "
              "%.1f Go.",
              "Das Systemlaufwerk (%s) hat %.1f GB frei; die C++ Build Tools von Microsoft brauchen dort etwa "
              "%.1f GB.",
              "L’unità di sistema (%s) ha %.1f GB liberi; le Build Tools C++ di Microsoft vi richiedono circa "
              "%.1f GB.");
}

const wchar_t *tx_vs_space_question(void)
{
    // No placeholder. It is the question that follows tx_vs_space_low and ends in "?".
    return T5("La instalación de Microsoft puede fallar en su propia ventana tras una larga descarga. ¿Seguir de "
              "todas formas?",
              "Microsoft's installer may then fail in its own window after a long download. Continue anyway?",
              "Le programme d’installation de Microsoft risque alors d’échouer dans sa propre fenêtre après un "
              "long téléchargement. Continuer quand même ?",
              "Das Installationsprogramm von Microsoft kann dann nach einem langen Download in seinem eigenen "
              "Fenster scheitern. Trotzdem fortfahren?",
              "Il programma di installazione di Microsoft potrebbe allora fallire nella sua finestra dopo un "
              "lungo download. Continuare comunque?");
}

const wchar_t *tx_vs_question_head(void)
{
    // No placeholder. Paragraphs are separated by "\n\n", and the text ends with a single "\n", so
    // whatever is placed right after it starts on a new line.
    return T5("Falta el compilador de Microsoft (Visual Studio 2022 Build Tools, la parte de C++).\n\nEl instalador "
              "lo descargará de Microsoft (varios GB) y lo instalará. Windows te pedirá permiso de administrador "
              "una vez. Puede tardar bastante.\n\nAl continuar aceptas la licencia de Microsoft:\n",
              "Microsoft's compiler is missing (Visual Studio 2022 Build Tools, the C++ part).\n\nThe installer "
              "will download it from Microsoft (several GB) and install it. Windows will ask for administrator "
              "permission once. It can take a while.\n\nBy continuing you accept Microsoft's license:\n",
              "Le compilateur de Microsoft est absent (Visual Studio 2022 Build Tools, la partie C++).\n\nLe "
              "programme d’installation va le télécharger depuis Microsoft (plusieurs Go) et l’installer. "
              "Windows vous demandera une fois l’autorisation d’administrateur. Cela peut prendre un "
              "moment.\n\nEn continuant, vous acceptez la licence de Microsoft :\n",
              "Der Compiler von Microsoft fehlt (Visual Studio 2022 Build Tools, der C++-Teil).\n\nDas "
              "Installationsprogramm lädt ihn von Microsoft herunter (mehrere GB) und installiert ihn. Windows "
              "fragt einmal nach Administratorrechten. Das kann eine Weile dauern.\n\nWenn du fortfährst, "
              "akzeptierst du die Lizenz von Microsoft:\n",
              "Manca il compilatore di Microsoft (Visual Studio 2022 Build Tools, la parte C++).\n\nIl programma "
              "di installazione lo scaricherà da Microsoft (diversi GB) e lo installerà. Windows chiederà una "
              "volta il permesso di amministratore. Può richiedere un po’ di tempo.\n\nContinuando accetti la "
              "licenza di Microsoft:\n");
}

const wchar_t *tx_vs_question_tail(void)
{
    // Starts with "\n\n", so after the text before it there is a blank line and then the question.
    return T5("\n\n¿Continuar?", "\n\nContinue?", "\n\nContinuer ?", "\n\nFortfahren?", "\n\nContinuare?");
}

const wchar_t *tx_status_downloading(void)
{
    // No placeholder; ends in "…".
    return T5("Descargando el instalador de Microsoft…",
              "Downloading Microsoft's installer…",
              "Téléchargement du programme d’installation de Microsoft…",
              "Installationsprogramm von Microsoft wird heruntergeladen…",
              "Download del programma di installazione di Microsoft…");
}

const wchar_t *tx_download_failed(void)
{
    // Placeholders in order: %s for what was being downloaded, then 0x%08X, an unsigned value in
    // uppercase hex padded to eight digits. 0x1A prints as "0x0000001A".
    return T5("No se ha podido descargar %s (error 0x%08X). ¿Hay Internet?",
              "Could not download %s (error 0x%08X). Is there Internet?",
              "Impossible de télécharger %s (erreur 0x%08X). Êtes-vous connecté à Internet ?",
              "%s konnte nicht heruntergeladen werden (Fehler 0x%08X). Besteht eine Internetverbindung?",
              "Impossibile scaricare %s (errore 0x%08X). Sei connesso a Internet?");
}

const wchar_t *tx_not_signed(void)
{
    // No placeholder. tx_why_unopened, tx_why_link, tx_why_unsigned, tx_why_invalid and
    // tx_why_signer each start with "Reason:" (or its translation) as a separate line.
    return T5("El archivo descargado no tiene la firma de Microsoft; no lo ejecuto.",
              "The downloaded file is not signed by Microsoft; not running it.",
              "Le fichier téléchargé n’est pas signé par Microsoft ; il ne sera pas exécuté.",
              "Die heruntergeladene Datei ist nicht von Microsoft signiert; sie wird nicht ausgeführt.",
              "Il file scaricato non è firmato da Microsoft; non lo eseguo.");
}

// Why the downloaded file was refused: one line after tx_not_signed.
const wchar_t *tx_why_unopened(void)
{
    // One %lu, an unsigned long error number.
    return T5("Motivo: no se ha podido abrir el archivo para comprobarlo (error %lu).",
              "Reason: the file could not be opened for the check (error %lu).",
              "Motif : le fichier n’a pas pu être ouvert pour la vérification (erreur %lu).",
              "Grund: Die Datei konnte für die Prüfung nicht geöffnet werden (Fehler %lu).",
              "Motivo: non è stato possibile aprire il file per il controllo (errore %lu).");
}

const wchar_t *tx_why_link(void)
{
    // No placeholder.
    return T5("Motivo: el archivo es un enlace, o su ruta lleva a otro archivo.",
              "Reason: the file is a link, or its path leads to another file.",
              "Motif : le fichier est un lien, ou son chemin mène à un autre fichier.",
              "Grund: Die Datei ist ein Link, oder ihr Pfad führt zu einer anderen Datei.",
              "Motivo: il file è un collegamento, oppure il suo percorso porta a un altro file.");
}

const wchar_t *tx_why_unsigned(void)
{
    // No placeholder.
    return T5("Motivo: el archivo no tiene firma.",
              "Reason: the file has no signature.",
              "Motif : le fichier n’a pas de signature.",
              "Grund: Die Datei hat keine Signatur.",
              "Motivo: il file non ha una firma.");
}

const wchar_t *tx_why_invalid(void)
{
    // One 0x%08X: uppercase hex padded to eight digits. The function name WinVerifyTrust is kept
    // untranslated in every language.
    return T5("Motivo: la firma no se puede verificar (WinVerifyTrust 0x%08X).",
              "Reason: the signature does not verify (WinVerifyTrust 0x%08X).",
              "Motif : la signature n’est pas valide (WinVerifyTrust 0x%08X).",
              "Grund: Die Signatur lässt sich nicht bestätigen (WinVerifyTrust 0x%08X).",
              "Motivo: la firma non è valida (WinVerifyTrust 0x%08X).");
}

const wchar_t *tx_why_signer(void)
{
    // One %s, the signer name, set inside quote marks that vary by language. "Microsoft
    // Corporation" is fixed text.
    return T5("Motivo: lo firma «%s», no Microsoft Corporation.",
              "Reason: it is signed by \"%s\", not by Microsoft Corporation.",
              "Motif : il est signé par « %s », pas par Microsoft Corporation.",
              "Grund: Sie ist von „%s“ signiert, nicht von Microsoft Corporation.",
              "Motivo: è firmato da «%s», non da Microsoft Corporation.");
}

const wchar_t *tx_vswhere_refused(void)
{
    // One %s at the end, with no closing full stop.
    return T5("Se descarta la respuesta de vswhere, que no es una carpeta utilizable: %s",
              "Ignoring vswhere's answer, which is not a usable folder: %s",
              "Réponse de vswhere ignorée, ce n’est pas un dossier utilisable : %s",
              "Die Antwort von vswhere wird ignoriert, sie ist kein verwendbarer Ordner: %s",
              "Risposta di vswhere ignorata, non è una cartella utilizzabile: %s");
}

const wchar_t *tx_signed_ok(void)
{
    // No placeholder. It reports the outcome that tx_not_signed rejects.
    return T5("Instalador de Microsoft descargado y con firma de Microsoft.",
              "Microsoft's installer downloaded and signed by Microsoft.",
              "Programme d’installation de Microsoft téléchargé et signé par Microsoft.",
              "Installationsprogramm von Microsoft heruntergeladen und von Microsoft signiert.",
              "Programma di installazione di Microsoft scaricato e firmato da Microsoft.");
}

const wchar_t *tx_status_installing_vs(void)
{
    // No placeholder; ends in "…".
    return T5("Instalando el compilador de Microsoft (sale su propia ventana; puede tardar bastante)…",
              "Installing Microsoft's compiler (it shows its own window; this can take a while)…",
              "Installation du compilateur de Microsoft (il affiche sa propre fenêtre ; cela peut prendre un "
              "moment)…",
              "Compiler von Microsoft wird installiert (er zeigt ein eigenes Fenster; das kann eine Weile "
              "dauern)…",
              "Installazione del compilatore di Microsoft (apre una sua finestra; può volerci un po’)…");
}

const wchar_t *tx_vs_start_failed(void)
{
    // No placeholder. The reason in brackets is phrased as a question, not a stated cause.
    return T5("No se ha podido iniciar el instalador de Microsoft (¿has dicho que no al permiso de administrador?).",
              "Could not start Microsoft's installer (did you decline the administrator prompt?).",
              "Impossible de démarrer le programme d’installation de Microsoft (avez-vous refusé l’autorisation "
              "d’administrateur ?).",
              "Das Installationsprogramm von Microsoft konnte nicht gestartet werden (hast du die "
              "Administratorabfrage abgelehnt?).",
              "Impossibile avviare il programma di installazione di Microsoft (hai rifiutato l’autorizzazione di "
              "amministratore?).");
}

const wchar_t *tx_windows_error(void)
{
    // One %lu. A bare form used without a sentence around it.
    return T5("Error de Windows %lu.", "Windows error %lu.", "Erreur Windows %lu.", "Windows-Fehler %lu.",
              "Errore di Windows %lu.");
}

const wchar_t *tx_vs_finished(void)
{
    // One %lu, the finishing code.
    return T5("El instalador de Microsoft ha terminado (código %lu).",
              "Microsoft's installer finished (code %lu).",
              "Le programme d’installation de Microsoft s’est terminé (code %lu).",
              "Das Installationsprogramm von Microsoft wurde beendet (Code %lu).",
              "Il programma di installazione di Microsoft è terminato (codice %lu).");
}

const wchar_t *tx_vs_restart(void)
{
    // No placeholder; a note followed by "continuing", so it reads as a warning rather than a
    // stop.
    return T5("Microsoft recomienda reiniciar el PC más tarde; sigo.",
              "Microsoft recommends restarting the PC later; continuing.",
              "Microsoft recommande de redémarrer le PC plus tard ; l’installation continue.",
              "Microsoft empfiehlt, den PC später neu zu starten; die Installation wird fortgesetzt.",
              "Microsoft consiglia di riavviare il PC più tardi; l’installazione prosegue.");
}

const wchar_t *tx_vs_still_missing(void)
{
    // No placeholder.
    return T5("Aun así no se encuentra el compilador de C++ de Visual Studio 2022.",
              "Visual Studio 2022's C++ compiler still not found.",
              "Le compilateur C++ de Visual Studio 2022 est toujours introuvable.",
              "Der C++-Compiler von Visual Studio 2022 wurde immer noch nicht gefunden.",
              "Il compilatore C++ di Visual Studio 2022 non è ancora stato trovato.");
}

// ---- shortcuts ------------------------------------------------------------------------

const wchar_t *tx_no_start_menu(void)
{
    // No placeholder.
    return T5("Windows no encuentra la carpeta del menú Inicio.", "Windows could not locate the Start menu folder.",
              "Windows ne trouve pas le dossier du menu Démarrer.", "Windows findet den Startmenü-Ordner nicht.",
              "Windows non trova la cartella del menu Start.");
}

const wchar_t *tx_start_link_failed(void)
{
    // No placeholder.
    return T5("No se pudo crear el acceso del menú Inicio.", "Could not create the Start menu shortcut.",
              "Impossible de créer le raccourci du menu Démarrer.",
              "Die Startmenü-Verknüpfung konnte nicht erstellt werden.",
              "Impossibile creare il collegamento nel menu Start.");
}

const wchar_t *tx_desktop_link_failed(void)
{
    // No placeholder. Windows' name for the feature is in local quote marks, and the last sentence
    // points the user to the Start menu entry.
    return T5("No se ha podido crear el acceso directo del escritorio (¿«Acceso controlado a carpetas» activado?). "
              "Tienes el juego en el menú Inicio.",
              "Could not create the desktop shortcut (is \"Controlled folder access\" on?). The game is in the "
              "Start menu.",
              "Impossible de créer le raccourci sur le Bureau (« Accès contrôlé aux dossiers » est-il activé ?). "
              "Le jeu est dans le menu Démarrer.",
              "Die Desktop-Verknüpfung konnte nicht erstellt werden (ist „Überwachter Ordnerzugriff“ aktiv?). "
              "Das Spiel ist im Startmenü.",
              "Impossibile creare il collegamento sul desktop («Accesso alle cartelle controllato» è attivo?). "
              "Il gioco è nel menu Start.");
}

// ---- uninstall ---------------------------------------------------------------------------

const wchar_t *tx_not_install(void)
{
    // No placeholder.
    return T5("Esta carpeta no parece una instalación de Orvane.", "This folder does not look like an Orvane install.",
              "Ce dossier ne ressemble pas à une installation d’Orvane.",
              "Dieser Ordner sieht nicht nach einer Orvane-Installation aus.",
              "Questa cartella non sembra un’installazione di Orvane.");
}

const wchar_t *tx_uninstall_question(void)
{
    // One %s, on its own line between line breaks, and a question at the end. The list of things
    // kept in the folder is fixed wording.
    return T5("Se retirará el juego de «Aplicaciones instaladas» y se quitarán sus accesos directos de\n%s\n\nLa "
              "carpeta conservará partidas, ajustes, perfiles y datos extraídos de tu ISO.\n\n¿Desinstalar?",
              "This removes the game from Installed apps and removes its shortcuts for\n%s\n\nThe folder will "
              "retain saves, settings, profiles and files extracted from your ISO.\n\nUninstall?",
              "Le jeu sera retiré de la liste « Applications installées » et ses raccourcis seront supprimés "
              "pour l’installation de\n%s\n\nLe dossier conservera les sauvegardes, les réglages, les profils et "
              "les fichiers extraits de votre ISO.\n\nDésinstaller ?",
              "Dies entfernt das Spiel aus „Installierte Apps“ und löscht seine Verknüpfungen für\n%s\n\nDer "
              "Ordner behält Spielstände, Einstellungen, Profile und die aus deiner ISO extrahierten "
              "Dateien.\n\nDeinstallieren?",
              "Il gioco verrà rimosso da «App installate» e verranno eliminati i suoi collegamenti per\n%s\n\nLa "
              "cartella conserverà salvataggi, impostazioni, profili e file estratti dalla tua ISO.\n\n"
              "Disinstallare?");
}

const wchar_t *tx_in_use(void)
{
    // No placeholder.
    return T5("Quedan ejecutables en uso. Cierra Orvane y vuelve a desinstalar.",
              "Some executables are still in use. Close Orvane and uninstall again.",
              "Certains exécutables sont encore utilisés. Fermez Orvane et relancez la désinstallation.",
              "Einige Programmdateien werden noch verwendet. Schließe Orvane und deinstalliere erneut.",
              "Alcuni eseguibili sono ancora in uso. Chiudi Orvane e disinstalla di nuovo.");
}

const wchar_t *tx_uninstalled(void)
{
    // No placeholder.
    return T5("Orvane se ha desinstalado.", "Orvane has been uninstalled.", "Orvane a été désinstallé.",
              "Orvane wurde deinstalliert.", "Orvane è stato disinstallato.");
}

// ---- unattended mode ---------------------------------------------------------------------

const wchar_t *tx_unattended_help(void)
{
    // One %s, the default folder. It appears once per language, on the /carpeta line. Switch names
    // and program names are identical in all five texts and only the descriptions are translated.
    // The exit codes 0 to 4 are listed here as text only; nothing in this file ties them to
    // values.
    return T5("Instalación desatendida, para lanzadores y scripts:\n"
              "Instalar-Orvane.exe /desatendido /iso <ISO> [/carpeta <carpeta>] [/sin-escritorio] [/herramientas]\n\n"
              "/iso <ISO> – tu ISO de Quelmar: Orvane (USA) (obligatoria)\n"
              "/carpeta <carpeta> – la carpeta de instalación (por defecto: %s)\n"
              "/sin-escritorio – sin acceso directo en el escritorio\n"
              "/herramientas – descargar e instalar las Build Tools de Microsoft si faltan\n\n"
              "Desinstalar sin preguntas: «Desinstalar Orvane.exe» /desinstalar /desatendido\n\n"
              "Códigos de salida: 0 instalado, 1 rechazado o línea de órdenes incorrecta, 2 la instalación falló, "
              "3 faltan las Build Tools y no se indicó /herramientas, 4 ventana cerrada.",
              "Unattended install, for launchers and scripts:\n"
              "Instalar-Orvane.exe /desatendido /iso <ISO> [/carpeta <folder>] [/sin-escritorio] [/herramientas]\n\n"
              "/iso <ISO> – your Quelmar: Orvane (USA) ISO (required)\n"
              "/carpeta <folder> – the install folder (default: %s)\n"
              "/sin-escritorio – no desktop shortcut\n"
              "/herramientas – download and install Microsoft's Build Tools when they are missing\n\n"
              "Uninstall without questions: \"Desinstalar Orvane.exe\" /desinstalar /desatendido\n\n"
              "Exit codes: 0 installed, 1 refused or bad command line, 2 the install failed, "
              "3 Build Tools missing and /herramientas not given, 4 window closed.",
              "Installation sans surveillance, pour lanceurs et scripts :\n"
              "Instalar-Orvane.exe /desatendido /iso <ISO> [/carpeta <dossier>] [/sin-escritorio] [/herramientas]\n\n"
              "/iso <ISO> – votre ISO de Quelmar: Orvane (USA) (obligatoire)\n"
              "/carpeta <dossier> – le dossier d’installation (par défaut : %s)\n"
              "/sin-escritorio – pas de raccourci sur le bureau\n"
              "/herramientas – télécharger et installer les Build Tools de Microsoft s’ils manquent\n\n"
              "Désinstaller sans questions : « Desinstalar Orvane.exe » /desinstalar /desatendido\n\n"
              "Codes de sortie : 0 installé, 1 refusé ou ligne de commande incorrecte, 2 l’installation a échoué, "
              "3 Build Tools absents sans /herramientas, 4 fenêtre fermée.",
              "Unbeaufsichtigte Installation, für Launcher und Skripte:\n"
              "Instalar-Orvane.exe /desatendido /iso <ISO> [/carpeta <Ordner>] [/sin-escritorio] [/herramientas]\n\n"
              "/iso <ISO> – deine ISO von Quelmar: Orvane (USA) (Pflicht)\n"
              "/carpeta <Ordner> – der Installationsordner (Standard: %s)\n"
              "/sin-escritorio – keine Desktop-Verknüpfung\n"
              "/herramientas – Microsofts Build Tools herunterladen und installieren, wenn sie fehlen\n\n"
              "Deinstallieren ohne Rückfragen: „Desinstalar Orvane.exe“ /desinstalar /desatendido\n\n"
              "Exit-Codes: 0 installiert, 1 abgelehnt oder falsche Befehlszeile, 2 Installation fehlgeschlagen, "
              "3 Build Tools fehlen ohne /herramientas, 4 Fenster geschlossen.",
              "Installazione automatica, per launcher e script:\n"
              "Instalar-Orvane.exe /desatendido /iso <ISO> [/carpeta <cartella>] [/sin-escritorio] [/herramientas]\n\n"
              "/iso <ISO> – la tua ISO di Quelmar: Orvane (USA) (obbligatoria)\n"
              "/carpeta <cartella> – la cartella di installazione (predefinita: %s)\n"
              "/sin-escritorio – nessun collegamento sul desktop\n"
              "/herramientas – scarica e installa le Build Tools di Microsoft se mancano\n\n"
              "Disinstallare senza domande: «Desinstalar Orvane.exe» /desinstalar /desatendido\n\n"
              "Codici di uscita: 0 installato, 1 rifiutato o riga di comando errata, 2 installazione fallita, "
              "3 Build Tools mancanti senza /herramientas, 4 finestra chiusa.");
}

const wchar_t *tx_unknown_switch(void)
{
    // One %s, the unrecognised switch.
    return T5("Opción desconocida: %s", "Unknown switch: %s", "Option inconnue : %s", "Unbekannter Schalter: %s",
              "Opzione sconosciuta: %s");
}

const wchar_t *tx_switch_without_argument(void)
{
    // One %s; its position differs between languages.
    return T5("Falta el argumento de %s.", "The switch %s needs an argument.", "L’option %s attend un argument.",
              "Der Schalter %s braucht ein Argument.", "L’opzione %s richiede un argomento.");
}

const wchar_t *tx_switch_too_long(void)
{
    // One %s, the switch whose argument was refused.
    return T5("El argumento de %s es demasiado largo.", "The argument of %s is too long.",
              "L’argument de %s est trop long.", "Das Argument von %s ist zu lang.",
              "L’argomento di %s è troppo lungo.");
}

const wchar_t *tx_switch_required(void)
{
    // One %s, the switch name, inserted mid-sentence.
    return T5("La instalación desatendida necesita %s con la ruta de tu ISO.",
              "The unattended install needs %s with the path of your ISO.",
              "L’installation sans surveillance a besoin de %s avec le chemin de votre ISO.",
              "Die unbeaufsichtigte Installation braucht %s mit dem Pfad deiner ISO.",
              "L’installazione automatica richiede %s con il percorso della tua ISO.");
}

const wchar_t *tx_tools_not_allowed(void)
{
    // No placeholder. The switch name /herramientas is written into the text in all five
    // languages.
    return T5("Falta el compilador de Microsoft (Visual Studio 2022 Build Tools) y no se indicó /herramientas: no se "
              "ha descargado nada.",
              "Microsoft's compiler (Visual Studio 2022 Build Tools) is missing and /herramientas was not given: "
              "nothing was downloaded.",
              "Le compilateur de Microsoft (Visual Studio 2022 Build Tools) est absent et /herramientas n’a pas été "
              "indiqué : rien n’a été téléchargé.",
              "Microsofts Compiler (Visual Studio 2022 Build Tools) fehlt und /herramientas wurde nicht angegeben: "
              "Es wurde nichts heruntergeladen.",
              "Manca il compilatore di Microsoft (Visual Studio 2022 Build Tools) e /herramientas non è stato "
              "indicato: non è stato scaricato nulla.");
}

const wchar_t *tx_tools_allowed(void)
{
    // One %s at the end, after a colon, with no closing full stop.
    return T5("Falta el compilador de Microsoft: /herramientas permite descargarlo e instalarlo, aceptando la licencia "
              "de Microsoft: %s",
              "Microsoft's compiler is missing: /herramientas allows downloading and installing it, accepting "
              "Microsoft's license: %s",
              "Le compilateur de Microsoft est absent : /herramientas permet de le télécharger et de l’installer, en "
              "acceptant la licence de Microsoft : %s",
              "Microsofts Compiler fehlt: /herramientas erlaubt, ihn herunterzuladen und zu installieren, mit "
              "Zustimmung zur Lizenz von Microsoft: %s",
              "Manca il compilatore di Microsoft: /herramientas consente di scaricarlo e installarlo, accettando la "
              "licenza di Microsoft: %s");
}
