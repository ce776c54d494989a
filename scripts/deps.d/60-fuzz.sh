# The fuzz targets and the sanitizer build: Debian's clang 19 (the first that compiles the
# project's coroutines) with its libFuzzer and sanitizer runtimes, and the symbolizer that
# turns their reports into file and line.
apt_need clang-19 libclang-rt-19-dev llvm-19
