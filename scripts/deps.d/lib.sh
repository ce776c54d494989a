# Helpers shared by the dependency steps.

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

_apt_updated=""
# apt_need PKG...: installs the Debian packages that are not installed yet.
apt_need() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ -z "$_apt_updated" ]; then as_root apt-get update -qq; _apt_updated=1; fi
  echo "deps: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# enable_deb_src: adds a deb-src entry beside the machine's own Debian sources.
enable_deb_src() {
  local f=/etc/apt/sources.list.d/vellora-deb-src.sources
  [ -f "$f" ] && return 0
  as_root tee "$f" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # Mirror whatever address the machine's own sources use.
    local uri
    uri=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources)
    [ -n "$uri" ] && as_root sed -i "s#^URIs: .*#URIs: $uri#" "$f"
  fi
  as_root apt-get update -qq
  _apt_updated=1
}

# fetch_source PKG DIR: unpacks Debian's source package PKG into DIR (once).
fetch_source() {
  local pkg="$1" dir="$2"
  [ -d "$dir" ] && return 0
  apt_need dpkg-dev
  enable_deb_src
  mkdir -p "$(dirname "$dir")"
  local tmp; tmp=$(mktemp -d "$VELLORA_DEPS/src-$pkg.XXXX")
  (cd "$tmp" && apt-get source -qq "$pkg" >/dev/null 2>&1)
  local unpacked; unpacked=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -1)
  mv "$unpacked" "$dir"
  rm -rf "$tmp"
}
