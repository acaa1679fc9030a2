#!/usr/bin/env bash
# Installs qera_libmc, static and then shared, into scratch prefixes and checks
# what a user gets: exactly the six public symbols, a versioned shared
# object, a CMake package and a pkg-config module that C and C++ programs
# build and run against.
#
# usage: check_install.sh SOURCE_DIR WORK_DIR C_COMPILER CXX_COMPILER
set -euo pipefail

src=$1
work=$2
cc=$3
cxx=$4
public="copysign_scalar csqrt_scalar csqrtf_scalar fabs_scalar sqrt_scalar sqrtl_scalar"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work"

for kind in static shared; do
    shared=OFF
    [ "$kind" = shared ] && shared=ON
    build=$work/build-$kind
    prefix=$work/prefix-$kind
    echo "== $kind: build and install into $prefix"
    # The static build is given its prefix when configured, the shared one
    # only when installed.
    at_configure=()
    at_install=()
    if [ "$kind" = static ]; then
        at_configure=(-DCMAKE_INSTALL_PREFIX="$prefix")
    else
        at_install=(--prefix "$prefix")
    fi
    cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=$shared \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "${at_configure[@]}" >"$work/$kind.log"
    cmake --build "$build" -j 4 >>"$work/$kind.log"
    cmake --install "$build" "${at_install[@]}" >>"$work/$kind.log"

    [ -f "$prefix/include/qera_libmc.h" ] || fail "header not installed"
    [ -x "$prefix/bin/csqrt" ] || fail "csqrt not installed"
    libdir=$(dirname "$(find "$prefix" -name 'libqera_libmc.*' -print -quit)")

    if [ "$kind" = static ]; then
        syms=$(nm -g --defined-only "$libdir/libqera_libmc.a" | awk 'NF == 3 { print $3 }' | sort | xargs)
    else
        [ -L "$libdir/libqera_libmc.so" ] || fail "no libqera_libmc.so link"
        soname=$(readelf -d "$libdir/libqera_libmc.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
        [ "$soname" = libqera_libmc.so.0 ] || fail "SONAME is '$soname'"
        syms=$(nm -D --defined-only "$libdir/libqera_libmc.so" | awk '{ print $3 }' | sort | xargs)
        if readelf -d "$libdir/libqera_libmc.so" | grep -q 'libstdc++'; then
            fail "the shared library depends on libstdc++"
        fi
    fi
    [ "$syms" = "$public" ] || fail "$kind library defines [$syms], want [$public]"
    echo "   symbols: $syms"

    echo "== $kind: a CMake project with find_package(qera_libmc)"
    cmake -S "$src/tests/install/consumer" -B "$work/consumer-$kind" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >>"$work/$kind.log"
    cmake --build "$work/consumer-$kind" >>"$work/$kind.log"
    for exe in consumer_c consumer_cxx17 consumer_cxx20; do
        "$work/consumer-$kind/$exe"
    done
    # C and C++ callers reach the same symbol.
    for obj in $(find "$work/consumer-$kind" -name '*.o'); do
        nm -u "$obj" | grep -qw csqrt_scalar || fail "$obj does not call csqrt_scalar"
    done

    echo "== $kind: a C program built by hand with pkg-config"
    export PKG_CONFIG_PATH=$libdir/pkgconfig
    # shellcheck disable=SC2046
    "$cc" -std=c11 -Wall -Wextra -Werror "$src/tests/c_caller.c" $(pkg-config --cflags --libs qera_libmc) \
        -o "$work/pkgconfig-$kind"
    LD_LIBRARY_PATH=$libdir "$work/pkgconfig-$kind"
done
echo "install checks passed"
