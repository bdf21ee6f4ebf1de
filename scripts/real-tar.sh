# Windows' own tar.exe for the Wine prefixes: libarchive's bsdtar, built from
# Debian's libarchive source package with the mingw-w64 toolchain, static,
# with zlib only. Built once into $ORVANE_BUILD/real-tar and built again only
# when the source version changes. Sourced after lib.sh, not run.

ORVANE_REAL_TAR_DIR=$ORVANE_BUILD/real-tar
ORVANE_REAL_TAR=$ORVANE_REAL_TAR_DIR/bsdtar.exe
ORVANE_REAL_TAR_PACKAGES="dpkg-dev"

orvane_sudo() {
    if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi
}

# A deb-src entry for the machine's own Debian suite, from the address its
# binary packages come from; only that entry's index is fetched.
orvane_real_tar_deb_src() {
    local list=/etc/apt/sources.list.d/orvane-deb-src.list suite uri keyring=""
    suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$suite" ] || { orvane_log "no VERSION_CODENAME in /etc/os-release"; return 1; }
    uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' |
        awk -v s="$suite" '$2 == s { print $1; exit }')
    [ -n "$uri" ] || { orvane_log "no Debian archive for $suite among the apt sources"; return 1; }
    [ -f /usr/share/keyrings/debian-archive-keyring.gpg ] &&
        keyring="[signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
    orvane_log "adding $list: deb-src $uri $suite main"
    echo "deb-src $keyring$uri $suite main" | orvane_sudo tee "$list" >/dev/null || return 1
    orvane_sudo apt-get update -q -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- \
        -o APT::Get::List-Cleanup=0 >/dev/null
}

# The source version apt-get source would fetch ("3.6.2-1+deb12u2"), or nothing.
orvane_real_tar_version() {
    apt-get source --print-uris -qq libarchive 2>/dev/null |
        sed -n "s/^'[^']*' libarchive_\(.*\)\.dsc .*/\1/p" | head -n 1
}

# Step one, in the foreground (it may need sudo): the deb-src entry, and the
# version to build in ORVANE_REAL_TAR_VERSION.
orvane_real_tar_source() {
    ORVANE_REAL_TAR_VERSION=$(orvane_real_tar_version)
    if [ -z "$ORVANE_REAL_TAR_VERSION" ]; then
        orvane_real_tar_deb_src || return 1
        ORVANE_REAL_TAR_VERSION=$(orvane_real_tar_version)
        [ -n "$ORVANE_REAL_TAR_VERSION" ] || { orvane_log "apt-get source cannot find libarchive"; return 1; }
    fi
}

# Step two, which can run beside the installer's build: fetching and building
# the source, unless bsdtar.exe of that version is there already.
orvane_real_tar_build() {
    local version=$ORVANE_REAL_TAR_VERSION
    if [ -f "$ORVANE_REAL_TAR" ] && [ "$(cat "$ORVANE_REAL_TAR_DIR/version" 2>/dev/null)" = "$version" ]; then
        return 0
    fi
    orvane_log "building Windows' tar.exe (bsdtar) from libarchive $version (once)"
    local dir=$ORVANE_REAL_TAR_DIR src
    rm -rf "$dir" && mkdir -p "$dir/source" || return 1
    (cd "$dir/source" && apt-get source -q "libarchive=$version" >"$dir/source.log" 2>&1) || {
        orvane_log "apt-get source libarchive=$version failed: see $dir/source.log"
        return 1
    }
    src=$(find "$dir/source" -mindepth 1 -maxdepth 1 -type d -name 'libarchive-*' | head -n 1)
    [ -n "$src" ] || { orvane_log "no libarchive source folder after apt-get source"; return 1; }
    # zlib only, linked statically. Its ZLIB_WINAPI check runs a test program,
    # which a cross build cannot: with a static zlib the answer is "no", given
    # here together with the library it was "checked" with.
    local off=() opt zlib=/usr/x86_64-w64-mingw32/lib/libz.a
    for opt in BZip2 LZMA ZSTD LZ4 LIBB2 LZO NETTLE OPENSSL MBEDTLS CNG LIBXML2 EXPAT PCREPOSIX LIBGCC \
        ACL XATTR ICONV CPIO CAT TEST COVERAGE WERROR INSTALL; do
        off+=("-DENABLE_$opt=OFF")
    done
    cmake -S "$src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ORVANE_ROOT/cmake/mingw-w64-x86_64.cmake" -DWINDOWS_VERSION=WIN10 \
        -DENABLE_TAR=ON -DENABLE_ZLIB=ON "${off[@]}" -DPOSIX_REGEX_LIB=NONE \
        -DZLIB_LIBRARY="$zlib" -DZLIB_WINAPI=0 -DZLIB_WINAPI_WITH_LIB="$zlib" \
        -DCMAKE_EXE_LINKER_FLAGS="-static -s" >"$dir/configure.log" 2>&1 || {
        orvane_log "configuring libarchive failed: see $dir/configure.log"
        return 1
    }
    cmake --build "$dir/build" --target bsdtar -- -j"$(nproc)" >"$dir/build.log" 2>&1 || {
        orvane_log "building bsdtar failed: see $dir/build.log"
        return 1
    }
    cp -f "$dir/build/bin/bsdtar.exe" "$ORVANE_REAL_TAR" || return 1
    rm -rf "$dir/source" "$dir/build"
    echo "$version" >"$dir/version"
    orvane_log "built $ORVANE_REAL_TAR"
}

# The installer's build (orvane_cmake_build) with bsdtar built beside it: its
# configure step is mostly one core waiting on small test compiles.
orvane_cmake_build_and_real_tar() {
    local tar_pid built
    orvane_real_tar_build &
    tar_pid=$!
    orvane_cmake_build
    built=$?
    wait "$tar_pid" || return 1
    return $built
}

# The real tar as the system tar.exe of a prefix.
orvane_place_real_tar() {
    cp -f "$ORVANE_REAL_TAR" "$1/drive_c/windows/system32/tar.exe"
}
