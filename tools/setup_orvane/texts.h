// The five-language texts. Each function picks its text for g_lang when called.
#pragma once

// main window
const wchar_t *tx_install_word(void);
const wchar_t *tx_description(void);
const wchar_t *tx_iso_label(void);
const wchar_t *tx_browse(void);
const wchar_t *tx_folder_label(void);
const wchar_t *tx_change(void);
// Label of the desktop shortcut checkbox. It starts checked, and an unattended install unchecks it
// for /sin-escritorio.
const wchar_t *tx_desktop_box(void);
const wchar_t *tx_status_ready(void);
const wchar_t *tx_credit(void);
const wchar_t *tx_install_button(void);
const wchar_t *tx_close(void);
const wchar_t *tx_status_done(void);
// Caption that replaces the Install button after a successful install. Pressing it then opens the
// game from the install folder and closes the window.
const wchar_t *tx_play(void);
const wchar_t *tx_done_box(void);
const wchar_t *tx_status_failed(void);
// Caption of the Install button after a failed attempt, when the fields are editable again.
const wchar_t *tx_retry(void);
// Shown in a Yes/No box with No as the default, only when closing during an install that is not
// unattended.
const wchar_t *tx_close_question(void);
const wchar_t *tx_games_word(void);
// The four link captions go on buttons ID_MODDB + i in this order, which must match the order of
// k_author_urls.
const wchar_t *tx_link_moddb(void);
const wchar_t *tx_link_youtube(void);
const wchar_t *tx_link_kofi(void);
const wchar_t *tx_link_patreon(void);

// install request and pickers
const wchar_t *tx_iso_filter(void);
const wchar_t *tx_iso_picker_title(void);
const wchar_t *tx_folder_picker_title(void);
// Refusal when the ISO field resolves to nothing usable or names no existing file.
const wchar_t *tx_need_iso(void);
// Refusal when the folder is not typed from a drive letter or does not resolve to a folder below a
// drive's root.
const wchar_t *tx_need_full_folder(void);
const wchar_t *tx_no_percent(void);
// A format string given the resolved folder twice. It is used when that folder exists, is not
// empty and has no marker file.
const wchar_t *tx_foreign_folder(void);
const wchar_t *tx_accents_question(void);
const wchar_t *tx_folder_too_deep(void);
const wchar_t *tx_synced_question(void);
// A format string given the thread creation error code; the text goes to the log pane and to
// standard output.
const wchar_t *tx_thread_failed(void);

// build progress lines
const wchar_t *tx_label_other(void);
const wchar_t *tx_label_parse(void);
const wchar_t *tx_label_disasm(void);
const wchar_t *tx_label_identify(void);
const wchar_t *tx_label_abi(void);
const wchar_t *tx_label_generate(void);
const wchar_t *tx_label_compile(void);
const wchar_t *tx_fmt_elapsed(void);
const wchar_t *tx_fmt_left(void);
const wchar_t *tx_status_extracting(void);
const wchar_t *tx_status_translating(void);
const wchar_t *tx_status_game(void);
const wchar_t *tx_status_launcher(void);
const wchar_t *tx_status_settings(void);

// install sequence
const wchar_t *tx_status_preparing_folder(void);
const wchar_t *tx_folder_error(void);
const wchar_t *tx_log_where(void);
const wchar_t *tx_no_space(void);
const wchar_t *tx_status_copying(void);
const wchar_t *tx_missing_after_unpack(void);
const wchar_t *tx_status_checking_iso(void);
const wchar_t *tx_bad_iso(void);
const wchar_t *tx_status_looking_compiler(void);
const wchar_t *tx_status_preparing_game(void);
const wchar_t *tx_build_failed(void);
const wchar_t *tx_missing(void);
const wchar_t *tx_status_shortcuts(void);
const wchar_t *tx_uninstaller_failed(void);
const wchar_t *tx_not_started(void);
const wchar_t *tx_cancelled_by_close(void);

// payload
const wchar_t *tx_payload_missing(void);
const wchar_t *tx_cannot_write(void);
const wchar_t *tx_unpack_failed(void);

// Build Tools
const wchar_t *tx_vs_space_low(void);
const wchar_t *tx_vs_space_question(void);
const wchar_t *tx_vs_question_head(void);
const wchar_t *tx_vs_question_tail(void);
const wchar_t *tx_status_downloading(void);
const wchar_t *tx_download_failed(void);
const wchar_t *tx_not_signed(void);
const wchar_t *tx_signed_ok(void);
const wchar_t *tx_why_unopened(void);
const wchar_t *tx_why_link(void);
const wchar_t *tx_why_unsigned(void);
const wchar_t *tx_why_invalid(void);
const wchar_t *tx_why_signer(void);
const wchar_t *tx_vswhere_refused(void);
const wchar_t *tx_status_installing_vs(void);
const wchar_t *tx_vs_start_failed(void);
const wchar_t *tx_windows_error(void);
const wchar_t *tx_vs_finished(void);
const wchar_t *tx_vs_restart(void);
const wchar_t *tx_vs_still_missing(void);

// shortcuts
const wchar_t *tx_no_start_menu(void);
const wchar_t *tx_start_link_failed(void);
const wchar_t *tx_desktop_link_failed(void);

// uninstall
const wchar_t *tx_not_install(void);
const wchar_t *tx_uninstall_question(void);
const wchar_t *tx_in_use(void);
const wchar_t *tx_uninstalled(void);

// unattended mode
const wchar_t *tx_unattended_help(void);
// The %s receives the unrecognised argument as typed.
const wchar_t *tx_unknown_switch(void);
// The %s receives the switch name when the switch is last, followed by an empty argument, or
// followed by another known switch.
const wchar_t *tx_switch_without_argument(void);
// Also used when the full form of the /iso path does not fit.
const wchar_t *tx_switch_too_long(void);
const wchar_t *tx_switch_required(void);
const wchar_t *tx_tools_not_allowed(void);
const wchar_t *tx_tools_allowed(void);
