# The UTF-8 locales the tests run Wine under (LC_ALL per test). Wine names
# files outside ASCII only under a locale that exists, and a fresh Debian
# machine has only C.UTF-8: without these, every accented folder of a test
# in another language would silently become a different, ASCII-only name.
# Sourced after lib.sh, not run.

ORVANE_LOCALES="es_ES en_US fr_FR de_DE it_IT es_MX fr_CA de_CH it_CH pt_BR ca_ES nl_NL ja_JP"
ORVANE_LOCALE_PACKAGES="locales"

# Generates those that are missing (about a second each, once).
orvane_locales() {
    local have missing=() l
    have=$(locale -a 2>/dev/null)
    for l in $ORVANE_LOCALES; do
        printf '%s\n' "$have" | grep -qx "$l.utf8" || missing+=("$l")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    orvane_log "generating locales: ${missing[*]/%/.UTF-8}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    for l in "${missing[@]}"; do
        $sudo localedef -i "$l" -c -f UTF-8 -A /usr/share/locale/locale.alias "$l.UTF-8" || {
            orvane_log "could not generate $l.UTF-8"
            return 1
        }
    done
}
