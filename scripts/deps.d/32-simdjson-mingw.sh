# simdjson for the Windows build (the stream and saved-session readers): Debian 12's own
# source package, the version the Linux build links, cross-built once in the Debian 13
# root into the mingw prefix as a static library with its CMake package files; skipped
# when already there.
if [ ! -f "$VELLORA_MINGW_PREFIX/lib/libsimdjson.a" ] || [ ! -f "$VELLORA_MINGW_PREFIX/include/simdjson.h" ]; then
  simdjson_src="$VELLORA_DEPS/src/simdjson-bookworm"
  if [ ! -d "$simdjson_src" ]; then
    apt_need dpkg-dev
    # Debian's source packages: a deb-src entry beside the machine's own sources.
    if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
      printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm bookworm-updates" \
        "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
        as_root tee /etc/apt/sources.list.d/vellora-deb-src.sources >/dev/null
      as_root apt-get update -qq
    fi
    tmp=$(mktemp -d "$VELLORA_DEPS/src-simdjson.XXXX")
    if ! (cd "$tmp" && apt-get source -qq simdjson >/dev/null 2>&1); then
      rm -rf "$tmp"
      echo "deps: could not fetch the source package simdjson" >&2
      return 1
    fi
    mkdir -p "$VELLORA_DEPS/src"
    mv "$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -1)" "$simdjson_src"
    rm -rf "$tmp"
  fi
  echo "deps: building simdjson for mingw-w64"
  if ! in_root bash -euo pipefail -c '
    src="$1" build="$2" prefix="$3" toolchain="$4"
    rm -rf "$build"
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DSIMDJSON_DEVELOPER_MODE=OFF \
      >"$build.configure.log" 2>&1
    cmake --build "$build" -j"$(nproc)" >"$build.build.log" 2>&1
    cmake --install "$build" >"$build.install.log" 2>&1
    rm -f "$build".*.log' _ \
      "$simdjson_src" "$VELLORA_DEPS/build/simdjson-mingw" "$VELLORA_MINGW_PREFIX" \
      "$VELLORA_ROOT/cmake/toolchain-mingw64.cmake"; then
    echo "deps: the simdjson build failed; see $VELLORA_DEPS/build/simdjson-mingw.*.log" >&2
    return 1
  fi
  rm -rf "$VELLORA_DEPS/build/simdjson-mingw"
fi
