#!/usr/bin/env bash
# Installs what building and testing KORVAN needs on a fresh Debian machine:
# a C++20 compiler, clang (for the fuzz harnesses), CMake, Ninja, GoogleTest,
# clang's fuzzer runtime, pkg-config (the install test), groff (the
# manual-page check), ICU (the generator's Unicode data), and flex and re2c
# (the benchmark's peers, which a test checks the counting drivers against).
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v clang++ >/dev/null || need+=(clang)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v pkg-config >/dev/null || need+=(pkgconf)
command -v groff >/dev/null || need+=(groff-base)
[ -f /usr/include/unicode/uchar.h ] || need+=(libicu-dev)
command -v flex >/dev/null || need+=(flex)
command -v re2c >/dev/null || need+=(re2c)
# clang's runtimes (the fuzzer and sanitizer libraries) come in a package of
# their own that --no-install-recommends leaves out.
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi
