# wxWidgets for the Windows build: the static MSW port, cross-built once in the Debian 13
# root from Debian's source package into the mingw prefix and reused while its wx-config
# is there.
if [ ! -x "$VELLORA_MINGW_PREFIX/bin/wx-config" ]; then
  fetch_source wxwidgets3.2 "$VELLORA_DEPS/src/wxwidgets3.2-trixie"
  echo "deps: building wxWidgets (MSW, static) into $VELLORA_MINGW_PREFIX"
  if ! in_root bash -euo pipefail -c '
    src="$1" build="$2" prefix="$3"
    rm -rf "$build"
    mkdir -p "$build"
    cd "$build"
    "$src/configure" \
      --host=x86_64-w64-mingw32 \
      CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix \
      --with-msw --disable-shared --disable-webview --disable-mediactrl --without-opengl \
      --with-zlib=sys --without-libpng --without-libjpeg --without-libtiff --without-expat \
      --disable-xrc --without-liblzma --disable-debug_info --disable-svg \
      --prefix="$prefix" >configure.log 2>&1
    make -j"$(nproc)" >make.log 2>&1
    make install >install.log 2>&1' _ \
      "$VELLORA_DEPS/src/wxwidgets3.2-trixie" "$VELLORA_DEPS/build/wx-mingw" "$VELLORA_MINGW_PREFIX"; then
    echo "deps: the wxWidgets build failed; see $VELLORA_DEPS/build/wx-mingw/*.log" >&2
    return 1
  fi
  rm -rf "$VELLORA_DEPS/build/wx-mingw"
fi
