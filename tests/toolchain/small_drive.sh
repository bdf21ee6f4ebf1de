#!/bin/sh
# A small drive for the tests: a tmpfs mounted on the build host and shown to
# Wine as a drive letter (a link in the prefix's dosdevices folder).
#   small_drive.sh mount <prefix> <mount folder> <letter> <size>
#   small_drive.sh unmount <prefix> <mount folder> <letter>
# Needs root for mount. Wine picks a new drive link up without a restart.
set -u
cmd=$1 prefix=$2 dir=$3 letter=$4
link="$prefix/dosdevices/$letter:"
case "$cmd" in
mount)
    size=$5
    mkdir -p "$dir" || exit 1
    if mountpoint -q "$dir"; then umount "$dir" || exit 1; fi
    mount -t tmpfs -o "size=$size" orvane-small-drive "$dir" || exit 1
    mkdir -p "$prefix/dosdevices" && ln -sfn "$dir" "$link"
    ;;
unmount)
    rm -f "$link"
    if mountpoint -q "$dir"; then umount "$dir" || exit 1; fi
    rmdir "$dir" 2>/dev/null
    exit 0
    ;;
*)
    exit 2
    ;;
esac
