# The host toolchain, the libraries of the Linux build, and the tools the tests and the
# style check use. The Windows toolchain and Wine live in the Debian 13 root
# (15-trixie-root.sh).
apt_need build-essential cmake ninja-build pkg-config git \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  nlohmann-json3-dev libsimdjson-dev libasio-dev zlib1g-dev libssl-dev libcurl4-openssl-dev libicu-dev \
  libwxgtk3.2-dev xvfb xauth debootstrap \
  sox clang-format
command -v node >/dev/null || apt_need nodejs
command -v npm >/dev/null || apt_need npm
