#!/usr/bin/env bash
# Takes qera_libmc in every way a user's project does, and builds and runs a
# small outside project each time (all with -Wall -Wextra -Werror):
#   - installed static and shared: exactly the six public names, the soname
#     and version node, find_package() (a 0.2 request refused, the include
#     directory listed once, C programs linked by the C driver, a C-only
#     project), pkg-config (the shared one with LD_LIBRARY_PATH and with
#     -Wl,-rpath), and the installed csqrt running as installed;
#   - the static archive inside a user's -fvisibility=hidden shared object,
#     which must export none of the library's names;
#   - add_subdirectory() and FetchContent from a parent project, where only
#     the library is built;
#   - the .deb and .tar.gz that cpack makes, the .deb extracted with
#     dpkg-deb -x and used in place.
#
# usage: check_install.sh SOURCE_DIR WORK_DIR C_COMPILER CXX_COMPILER
set -euo pipefail

src=$(cd "$1" && pwd)
work=$2
cc=$3
cxx=$4
public="copysign_scalar csqrt_scalar csqrtf_scalar fabs_scalar sqrt_scalar sqrtl_scalar"
node=QERA_LIBMC_0.3
soname=libqera_libmc.so.0.3
jobs=${QERA_CHECK_JOBS:-3}
here=$src/tests/install
warn=(-Wall -Wextra -Werror)
unset LD_LIBRARY_PATH

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# cmake_project SOURCE BUILD ARGS...: configure with Ninja and the compilers
# under test, and build.
cmake_project() {
    local s=$1 b=$2
    shift 2
    cmake -S "$s" -B "$b" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "$@"
    cmake --build "$b" -j "$jobs"
}

# Runs each named check in the background, its output in WORK/NAME.log, and
# waits for all; on a failure shows that check's log.
run_parallel() {
    local name pids=() names=() failed=0 i
    for name in "$@"; do
        ( set -euo pipefail; "check_$name" ) >"$work/$name.log" 2>&1 &
        pids+=($!)
        names+=("$name")
    done
    for i in "${!pids[@]}"; do
        if wait "${pids[$i]}"; then
            echo "ok    ${names[$i]}"
        else
            echo "FAILED ${names[$i]} (log: $work/${names[$i]}.log):"
            tail -n 40 "$work/${names[$i]}.log" | sed 's/^/    /'
            failed=1
        fi
    done
    [ $failed -eq 0 ] || exit 1
}

expect_csqrt_output() {
    local out
    out=$("$@" -4 0) || fail "'$* -4 0' exited with $?"
    [ "$out" = "re 0 (0x0p+0, 0x0000000000000000)  im 2 (0x1p+1, 0x4000000000000000)  flags none" ] ||
        fail "'$* -4 0' printed '$out'"
}

# ---- the library itself, installed --------------------------------------

# The static build is given its prefix when configured, the shared one only
# when installed.
check_build_static() {
    cmake_project "$src" "$work/build-static" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_INSTALL_PREFIX="$work/prefix-static"
    cmake --install "$work/build-static"
}

check_build_shared() {
    cmake_project "$src" "$work/build-shared" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=ON
    cmake --install "$work/build-shared" --prefix "$work/prefix-shared"
}

libdir_of() {
    dirname "$(find "$1" -name 'libqera_libmc.*' -print -quit)"
}

check_installed_static() {
    local prefix=$work/prefix-static lib syms
    lib=$(libdir_of "$prefix")/libqera_libmc.a
    [ -f "$prefix/include/qera_libmc.h" ] || fail "header not installed"
    [ -x "$prefix/bin/csqrt" ] || fail "csqrt not installed"
    syms=$(nm -g --defined-only "$lib" | awk 'NF == 3 { print $3 }' | sort | xargs)
    [ "$syms" = "$public" ] || fail "static library defines [$syms], want [$public]"
    # Nothing from the C++ runtime, so a C driver links it.
    if nm -u "$lib" | grep -E '__cxa_|__gxx_|_Unwind_|_Zn|_Zd|_ZS'; then
        fail "the static library needs the C++ runtime"
    fi
    expect_csqrt_output "$prefix/bin/csqrt"
}

check_installed_shared() {
    local prefix=$work/prefix-shared libdir so syms runpath name
    libdir=$(libdir_of "$prefix")
    so=$libdir/libqera_libmc.so
    [ -L "$so" ] || fail "no libqera_libmc.so link"
    [ "$(readelf -d "$so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')" = $soname ] || fail "SONAME is not $soname"
    [ -f "$libdir/$soname" ] || fail "no $soname"
    syms=$(nm -D --defined-only "$so" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort | xargs)
    [ "$syms" = "$public" ] || fail "shared library exports [$syms], want [$public]"
    for name in $public; do
        objdump -T "$so" | grep -q " $node $name\$" || fail "$name is not under version node $node"
    done
    if readelf -d "$so" | grep -q 'libstdc++'; then
        fail "the shared library depends on libstdc++"
    fi
    # The tool runs as installed, and from a copy of the prefix elsewhere.
    expect_csqrt_output "$prefix/bin/csqrt"
    runpath=$(readelf -d "$prefix/bin/csqrt" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    case $runpath in '$ORIGIN/'*) ;; *) fail "installed csqrt has RUNPATH '$runpath'" ;; esac
    rm -rf "$work/prefix-shared-moved"
    cp -a "$prefix" "$work/prefix-shared-moved"
    expect_csqrt_output "$work/prefix-shared-moved/bin/csqrt"
}

# ---- find_package ----------------------------------------------------------

# consume_cmake KIND PREFIX BUILD: the consumer projects against PREFIX.
consume_cmake() {
    local kind=$1 prefix=$2 b=$3 exe obj
    cmake_project "$here/consumer" "$b" -DCMAKE_PREFIX_PATH="$prefix"
    for exe in consumer_c consumer_c_cxxlink consumer_cxx17 consumer_cxx20; do
        "$b/$exe"
    done
    # The C program is linked by the C driver (it would be by the C++ one if
    # the package said the static library needs C++), the other one by C++.
    grep -q '^build consumer_c: C_EXECUTABLE_LINKER__consumer_c' "$b/build.ninja" ||
        fail "$kind: consumer_c is not linked with the C driver"
    grep -q '^build consumer_c_cxxlink: CXX_EXECUTABLE_LINKER__' "$b/build.ninja" ||
        fail "$kind: consumer_c_cxxlink is not linked with the C++ driver"
    # C and C++ callers reach the same symbol.
    for obj in $(find "$b" -name '*.o'); do
        nm -u "$obj" | grep -qw csqrt_scalar || fail "$obj does not call csqrt_scalar"
    done
    if [ "$kind" = shared ]; then
        objdump -T "$b/consumer_c" | grep -q "($node) *csqrt_scalar" ||
            fail "consumer_c does not ask for csqrt_scalar@$node"
    fi
    cmake_project "$here/consumer_c" "$b-c-only" -DCMAKE_PREFIX_PATH="$prefix"
    "$b-c-only/c_only"
}

check_find_package_static() {
    consume_cmake static "$work/prefix-static" "$work/consumer-static"
}

check_find_package_shared() {
    consume_cmake shared "$work/prefix-shared" "$work/consumer-shared"
}

# ---- pkg-config --------------------------------------------------------------

check_pkg_config_static() {
    local libdir flags
    libdir=$(libdir_of "$work/prefix-static")
    flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs qera_libmc)
    # shellcheck disable=SC2086
    "$cc" -std=c11 "${warn[@]}" "$src/tests/c_caller.c" $flags -o "$work/pkgconfig-static-c"
    # shellcheck disable=SC2086
    "$cxx" -std=c++17 "${warn[@]}" "$src/tests/cxx_caller.cpp" $flags -o "$work/pkgconfig-static-cxx"
    "$work/pkgconfig-static-c"
    "$work/pkgconfig-static-cxx"
}

# A shared consumer finds the library at run time through LD_LIBRARY_PATH, or
# through a run path given when it is linked.
check_pkg_config_shared() {
    local libdir flags
    libdir=$(libdir_of "$work/prefix-shared")
    export PKG_CONFIG_PATH=$libdir/pkgconfig
    flags=$(pkg-config --cflags --libs qera_libmc)
    # shellcheck disable=SC2086
    "$cc" -std=c11 "${warn[@]}" "$src/tests/c_caller.c" $flags -o "$work/pkgconfig-shared-c"
    LD_LIBRARY_PATH=$libdir "$work/pkgconfig-shared-c"
    # shellcheck disable=SC2086
    "$cxx" -std=c++17 "${warn[@]}" "$src/tests/cxx_caller.cpp" $flags \
        -Wl,-rpath,"$(pkg-config --variable=libdir qera_libmc)" -o "$work/pkgconfig-shared-cxx"
    "$work/pkgconfig-shared-cxx"
}

# ---- the static archive inside a user's shared object ------------------------

check_hidden_in_user_so() {
    local prefix=$work/prefix-static d=$work/user-so exported
    mkdir -p "$d"
    "$cc" -std=c11 "${warn[@]}" -fPIC -fvisibility=hidden -shared -I"$prefix/include" "$here/plugin.c" \
        "$(libdir_of "$prefix")/libqera_libmc.a" -o "$d/libplugin.so"
    exported=$(nm -D --defined-only "$d/libplugin.so" | awk '{ print $3 }' | xargs)
    [ "$exported" = plugin_root_of_minus_four ] || fail "the user's shared object exports [$exported]"
    "$cc" -std=c11 "${warn[@]}" "$here/plugin_main.c" -L"$d" -lplugin -Wl,-rpath,"$d" -o "$d/plugin_main"
    "$d/plugin_main"
}

# ---- a dependency built from source --------------------------------------------

# parent_project NAME HOW LOCATION BUILD_TYPE
parent_project() {
    local b=$work/$1 files
    cmake_project "$here/parent" "$b" -DQERA_LIBMC_HOW="$2" -DQERA_LIBMC_LOCATION="$3" \
        -DCMAKE_BUILD_TYPE="$4" -DEXPECTED_BUILD_TYPE="$4" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
    ctest --test-dir "$b" --output-on-failure
    [ "$(ctest --test-dir "$b" -N | sed -n 's/^Total Tests: //p')" = 2 ] || fail "$1: tests other than the parent's"
    cmake --install "$b" --prefix "$b/prefix"
    files=$(cd "$b/prefix" && find . -type f | sort | xargs)
    [ "$files" = "./bin/parent_c ./bin/parent_cxx" ] || fail "$1: installing the parent installs [$files]"
}

# No build type: the library must not choose one for the parent.
check_add_subdirectory() {
    parent_project parent-add_subdirectory add_subdirectory "$src" ""
}

# The source as a release archive would give it, from a local file.
check_fetchcontent() {
    local tarball=$work/qera_libmc-src.tar.gz skip=() d
    # Leave out version control and every build tree (other tests may be
    # writing into them; tar's status 1 says a file changed while read).
    for d in $(find "$src" -name CMakeCache.txt -printf '%h\n'); do
        skip+=(--exclude="./${d#"$src"/}")
    done
    tar -C "$src" --exclude-vcs --exclude=./build "${skip[@]}" --transform 's,^\.,qera_libmc,' -czf "$tarball" . || [ $? -eq 1 ]
    parent_project parent-fetchcontent FetchContent "file://$tarball" Debug
}

# ---- packages --------------------------------------------------------------------

check_packages() {
    local b=$work/build-shared stage=$work/deb-root deb tgz debfiles tgzfiles
    (cd "$b" && cpack -G "DEB;TGZ")
    deb=$(find "$b/packages" -maxdepth 1 -name '*.deb')
    tgz=$(find "$b/packages" -maxdepth 1 -name '*.tar.gz')
    [ -f "$deb" ] && [ -f "$tgz" ] || fail "cpack did not make one .deb and one .tar.gz"
    [ "$(dpkg-deb -f "$deb" Package)" = qera-libmc ] || fail "package name"
    [ "$(dpkg-deb -f "$deb" Version)" = 0.2.0 ] || fail "package version"
    dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "package depends on [$(dpkg-deb -f "$deb" Depends)]"
    # Both hold the same files.
    debfiles=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's,^\./usr/,,' | sort | xargs)
    tgzfiles=$(tar tzf "$tgz" | grep -v '/$' | sed 's,^[^/]*/,,' | sort | xargs)
    [ "$debfiles" = "$tgzfiles" ] || fail "the .deb holds [$debfiles], the .tar.gz [$tgzfiles]"
    for f in bin/csqrt include/qera_libmc.h "lib*/$soname" "lib*/cmake/qera_libmc/qera_libmcConfig.cmake" \
        "lib*/pkgconfig/qera_libmc.pc" share/doc/qera_libmc/README.md; do
        # shellcheck disable=SC2086
        echo " $debfiles " | grep -q " ${f//\*/[^ ]*} " || fail "the packages lack $f"
    done
    rm -rf "$stage"
    dpkg-deb -x "$deb" "$stage"
    expect_csqrt_output "$stage/usr/bin/csqrt"
    consume_cmake shared "$stage/usr" "$work/consumer-deb"
}

rm -rf "$work"
mkdir -p "$work"
echo "== building the library, and parent projects that build it from source"
run_parallel build_static build_shared add_subdirectory fetchcontent
echo "== consuming the installs and the packages"
run_parallel installed_static installed_shared find_package_static find_package_shared \
    pkg_config_static pkg_config_shared hidden_in_user_so packages
echo "install and consumer checks passed"
