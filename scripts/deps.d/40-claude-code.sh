# Claude Code from the npm registry, in a folder of its own, for the tests and benchmarks
# that talk to the real program. The package carries its native executable in an
# optional dependency package; claude_code_exe prints that executable's path.
VELLORA_CLAUDE_DIR="$VELLORA_DEPS/claude-code"
claude_code_exe() {
  find "$VELLORA_CLAUDE_DIR/node_modules/@anthropic-ai" -maxdepth 3 -type f -name claude \
    -path '*claude-code-linux-x64*' 2>/dev/null | head -1
}
if [ -z "$(claude_code_exe)" ]; then
  echo "deps: installing @anthropic-ai/claude-code into $VELLORA_CLAUDE_DIR"
  mkdir -p "$VELLORA_CLAUDE_DIR"
  if ! npm install --prefix "$VELLORA_CLAUDE_DIR" --no-audit --no-fund --loglevel=error \
      @anthropic-ai/claude-code >/dev/null; then
    echo "deps: could not install Claude Code; the tests that need it will be skipped" >&2
  fi
fi
# The Windows Claude Code beside it, for the Windows build's tests under Wine; npm installs
# another system's package only when forced.
if [ -z "$(find "$VELLORA_CLAUDE_DIR/node_modules/@anthropic-ai/claude-code-win32-x64" -maxdepth 1 -name claude.exe 2>/dev/null)" ]; then
  echo "deps: installing @anthropic-ai/claude-code-win32-x64 into $VELLORA_CLAUDE_DIR"
  if ! npm install --prefix "$VELLORA_CLAUDE_DIR" --no-audit --no-fund --loglevel=error --force \
      @anthropic-ai/claude-code-win32-x64 >/dev/null 2>&1; then
    echo "deps: could not install the Windows Claude Code; the tests that need it will be skipped" >&2
  fi
fi
