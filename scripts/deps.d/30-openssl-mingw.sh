# OpenSSL's libcrypto for the Windows build (SHA-256 and Ed25519), cross-compiled once in
# the Debian 13 root from Debian's own source package into the mingw prefix; skipped when
# already there.
if [ ! -f "$VELLORA_MINGW_PREFIX/lib/libcrypto.a" ] || [ ! -f "$VELLORA_MINGW_PREFIX/include/openssl/opensslv.h" ]; then
  fetch_source openssl "$VELLORA_DEPS/src/openssl-trixie"
  echo "deps: building OpenSSL's libcrypto for mingw-w64"
  if ! in_root bash -euo pipefail -c '
    src="$1" build="$2" prefix="$3"
    rm -rf "$build"
    mkdir -p "$build"
    cd "$build"
    CC=gcc-posix CXX=g++-posix AR=ar RANLIB=ranlib RC=windres \
      "$src/Configure" mingw64 no-shared no-tests no-module no-engine no-dso \
      --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$prefix" --libdir=lib >configure.log 2>&1
    make -j"$(nproc)" build_generated >build.log 2>&1
    make -j"$(nproc)" libcrypto.a >>build.log 2>&1
    mkdir -p "$prefix/include/openssl" "$prefix/lib"
    cp "$src"/include/openssl/*.h include/openssl/*.h "$prefix/include/openssl/"
    cp libcrypto.a "$prefix/lib/"' _ \
      "$VELLORA_DEPS/src/openssl-trixie" "$VELLORA_DEPS/build/openssl-mingw" "$VELLORA_MINGW_PREFIX"; then
    echo "deps: the OpenSSL build failed; see $VELLORA_DEPS/build/openssl-mingw/*.log" >&2
    return 1
  fi
  rm -rf "$VELLORA_DEPS/build/openssl-mingw"
fi
