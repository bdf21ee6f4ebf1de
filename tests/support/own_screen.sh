#!/usr/bin/env bash
# Runs a Windows test program on a screen of its own: a private Xvfb of the
# given size and a Wine prefix at the given DPI, both stopped afterwards. The
# suite's one Xvfb has a single size; this is for the tests of other sizes.
#   own_screen.sh <name> <width>x<height> <dpi> <wine-run> <program> [arguments...]
# ORVANE_BUILD: the build folder (its wine/template is the prepared prefix).
set -u
name=$1 size=$2 dpi=$3
shift 3
. "$(dirname "$0")/../../scripts/lib.sh"
ORVANE_SCREEN=${size}x24
trap orvane_stop EXIT
orvane_display private || exit 1
orvane_wine_env
prefix=$ORVANE_WINE_DIR/screen-$name
orvane_wine_prefix "$prefix" "$dpi"
orvane_wineserver "$prefix"
WINEPREFIX=$prefix "$@"
