#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes qera_libmc in every way a user's project does, and builds and runs a
# small outside project each time (all with -Wall -Wextra -Werror):
#   - installed static and shared: exactly the seven public names, the soname
#     and version node, find_package() (a 0.2 request refused, the include
#     directory listed once, C programs linked by the C driver, a C-only
#     project), pkg-config (the shared one with LD_LIBRARY_PATH and with
#     -Wl,-rpath), the archive through qera_libmc::qera_libmc_static and the
#     qera_libmc-static module, from both installs, with no dependency on the
#     shared library, and the installed csqrt running as installed;
#   - the static archive inside a user's -fvisibility=hidden shared object,
#     which must export none of the library's names;
#   - add_subdirectory() and FetchContent from a parent project, where only
#     the library is built, optimised when the parent has no build type;
#     a parent built with -flto (no type mismatch at the link, in a program
#     with C and C++ callers too), one with
#     -Ofast (a warning, not a stopped configuration), and one that installs
#     the library, exports a target that links it and has packages of its own;
#   - the three .debs and the .tar.gz that cpack makes in the shared build,
#     the .debs extracted with dpkg-deb -x and used in place; a static
#     build's cpack refuses.
#
# usage: check_install.sh SOURCE_DIR WORK_DIR C_COMPILER CXX_COMPILER
set -euo pipefail

src=$(cd "$1" && pwd)
work=$2
cc=$3
cxx=$4
public="copysign_scalar csqrt_cr_array csqrt_cr_array_strided csqrt_cr_scalar csqrt_scalar csqrtf_array csqrtf_array_strided csqrtf_scalar fabs_scalar qera_libmc_array_path sqrt_scalar sqrtl_scalar"
# The version node of each public name: those of 0.4, and the arrays of 0.6.
node_of() {
    case $1 in
        *_array | *_array_strided | qera_libmc_array_path) echo QERA_LIBMC_0.6 ;;
        *) echo QERA_LIBMC_0.4 ;;
    esac
}
soname=libqera_libmc.so.0.6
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

# expect_archive_linked PROGRAM: PROGRAM holds the library's code, and asks
# the dynamic linker for no qera_libmc library and none of its names.
expect_archive_linked() {
    local needed defined
    defined=$(nm --defined-only "$1")
    grep -qw csqrt_cr_scalar <<<"$defined" || fail "$1 does not hold csqrt_cr_scalar"
    if needed=$(readelf -d "$1" | grep 'NEEDED.*libqera_libmc'); then fail "$1 needs [$needed]"; fi
    if nm -D --undefined-only "$1" | grep -E 'csqrt|_scalar'; then fail "$1 asks for the library's names"; fi
}

# The documents of the doc directories: CHANGELOG.md, README.md and doc/.
docs="CHANGELOG.md README.md doc/accuracy.md doc/array-rounding.md doc/csqrt-accuracy.svg doc/csqrt-cr-rounding.md
      doc/csqrt-error-analysis.md doc/csqrt-tool.md doc/csqrtf-accuracy.svg doc/csqrtf-rounding.md doc/devtools.md
      doc/environment.md doc/guarantees.md doc/performance.md doc/using.md"

# expect_doc_links DIR: every relative link of every Markdown file under
# DIR, README.md's to CHANGELOG.md and doc/ among them, names a file there.
expect_doc_links() {
    local md target n=0
    while IFS= read -r md; do
        for target in $(grep -o '](\([^)]*\))' "$md" | sed 's/^](//; s/)$//; s/#.*//'); do
            case $target in '' | http://* | https://*) continue ;; esac
            [ -e "$(dirname "$md")/$target" ] || fail "$md links to $target, which is not installed"
            n=$((n + 1))
        done
    done < <(find "$1" -name '*.md')
    [ $n -gt 10 ] || fail "only $n links in the documents of $1"
}

expect_csqrt_output() {
    local out
    out=$("$@" -4 0) || fail "'$* -4 0' exited with $?"
    [ "$out" = "re 0 (0x0p+0, 0x0000000000000000)  im 2 (0x1p+1, 0x4000000000000000)  flags none" ] ||
        fail "'$* -4 0' printed '$out'"
}

# ---- the library itself, installed --------------------------------------

# The static build is given its prefix when configured, the shared one only
# when installed: it is configured for /usr, as the packages are, which gives
# it the multiarch library directory.
check_build_static() {
    cmake_project "$src" "$work/build-static" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_INSTALL_PREFIX="$work/prefix-static"
    expect_no_developer_tools "$work/build-static"
    cmake --install "$work/build-static"
}

check_build_shared() {
    cmake_project "$src" "$work/build-shared" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_SHARED_LIBS=ON \
        -DCMAKE_INSTALL_PREFIX=/usr
    expect_no_developer_tools "$work/build-shared"
    cmake --install "$work/build-shared" --prefix "$work/prefix-shared"
}

# expect_no_developer_tools BUILD: without the tests the build makes none of
# the tools it never installs, yet names them as targets.
expect_no_developer_tools() {
    local made targets
    made=$(find "$1/devtools" -type f -perm -u+x | xargs)
    [ -z "$made" ] || fail "$1 without the tests built [$made]"
    targets=$(ninja -C "$1" -t targets all)
    grep -q '^csqrt-accuracy:' <<<"$targets" || fail "$1 has no target csqrt-accuracy"
}

# The global names an archive defines, but for the library's own C++
# namespace (qera::), whose functions join its units and are hidden.
archive_names() {
    nm -g --defined-only "$1" | awk 'NF == 3 && $3 !~ /^_ZN4qera/ { print $3 }' | sort | xargs
}

expect_internal_names_hidden() {
    local shown
    shown=$(readelf -sW "$1" | awk '$5 == "GLOBAL" && $7 != "UND" && $8 ~ /^_ZN4qera/ && $6 != "HIDDEN" { print $8 }')
    [ -z "$shown" ] || fail "$1 defines internal names that are not hidden: $shown"
}

libdir_of() {
    dirname "$(find "$1" -name 'libqera_libmc.*' -print -quit)"
}

check_installed_static() {
    local prefix=$work/prefix-static lib syms
    lib=$(libdir_of "$prefix")/libqera_libmc.a
    [ -f "$prefix/include/qera_libmc.h" ] || fail "header not installed"
    [ -x "$prefix/bin/csqrt" ] || fail "csqrt not installed"
    zcat "$prefix/share/man/man1/csqrt.1.gz" | cmp -s - "$src/cli/csqrt.1" || fail "man page not installed"
    cmp -s "$src/LICENSE" "$prefix/share/doc/qera_libmc/LICENSE" || fail "LICENSE not installed"
    for f in $docs; do
        cmp -s "$src/$f" "$prefix/share/doc/qera_libmc/$f" || fail "$f not installed"
    done
    expect_doc_links "$prefix/share/doc/qera_libmc"
    syms=$(archive_names "$lib")
    [ "$syms" = "$public" ] || fail "static library defines [$syms], want [$public]"
    expect_internal_names_hidden "$lib"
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
    [ "$libdir" = "$prefix/lib/$("$cc" -print-multiarch)" ] || fail "shared build installs into $libdir"
    # The static archive beside it, with the same six names.
    syms=$(archive_names "$libdir/libqera_libmc.a")
    [ "$syms" = "$public" ] || fail "the shared build's static library defines [$syms], want [$public]"
    expect_internal_names_hidden "$libdir/libqera_libmc.a"
    syms=$(nm -D --defined-only "$so" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort | xargs)
    [ "$syms" = "$public" ] || fail "shared library exports [$syms], want [$public]"
    for name in $public; do
        objdump -T "$so" | grep -q " $(node_of "$name") $name\$" || fail "$name is not under version node $(node_of "$name")"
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
    for exe in consumer_c consumer_c_cxxlink consumer_cxx17 consumer_cxx20 consumer_c_static consumer_cxx_static; do
        "$b/$exe"
    done
    # qera_libmc::qera_libmc_static is the archive, beside a shared library too.
    expect_archive_linked "$b/consumer_c_static"
    expect_archive_linked "$b/consumer_cxx_static"
    grep -q '^build consumer_c_static: C_EXECUTABLE_LINKER__consumer_c_static' "$b/build.ninja" ||
        fail "$kind: consumer_c_static is not linked with the C driver"
    # The C program is linked by the C driver (it would be by the C++ one if
    # the package said the static library needs C++), the other one by C++.
    grep -q '^build consumer_c: C_EXECUTABLE_LINKER__consumer_c' "$b/build.ninja" ||
        fail "$kind: consumer_c is not linked with the C driver"
    grep -q '^build consumer_c_cxxlink: CXX_EXECUTABLE_LINKER__' "$b/build.ninja" ||
        fail "$kind: consumer_c_cxxlink is not linked with the C++ driver"
    # C and C++ callers reach the same symbols.
    for obj in $(find "$b" -name '*.o'); do
        for sym in csqrt_scalar csqrt_cr_scalar; do
            nm -u "$obj" | grep -qw $sym || fail "$obj does not call $sym"
        done
    done
    if [ "$kind" = shared ]; then
        for sym in csqrt_scalar csqrt_cr_scalar; do
            objdump -T "$b/consumer_c" | grep -q "($(node_of $sym)) *$sym\$" ||
                fail "consumer_c does not ask for $sym@$(node_of $sym)"
        done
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

# qera_libmc-static links the archive, from a shared install too, where the
# shared library lies beside it; --static changes nothing.
check_pkg_config_archive() {
    local prefix libdir flags p static
    for prefix in "$work/prefix-static" "$work/prefix-shared"; do
        libdir=$(libdir_of "$prefix")
        p=$work/pkgconfig-archive-$(basename "$prefix")
        for static in "" --static; do
            flags=$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config $static --cflags --libs qera_libmc-static)
            # shellcheck disable=SC2086
            "$cc" -std=c11 "${warn[@]}" "$src/tests/c_caller.c" $flags -o "$p-c"
            # shellcheck disable=SC2086
            "$cxx" -std=c++17 "${warn[@]}" "$src/tests/cxx_caller.cpp" $flags -o "$p-cxx"
            "$p-c"
            "$p-cxx"
            expect_archive_linked "$p-c"
            expect_archive_linked "$p-cxx"
        done
    done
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

# parent_project NAME HOW LOCATION BUILD_TYPE [CMAKE_ARGS...]: configures,
# builds and tests the parent; only the parent's two tests may run.
parent_project() {
    local b=$work/$1 how=$2 location=$3 type=$4
    shift 4
    cmake_project "$here/parent" "$b" -DQERA_LIBMC_HOW="$how" -DQERA_LIBMC_LOCATION="$location" \
        -DCMAKE_BUILD_TYPE="$type" -DEXPECTED_BUILD_TYPE="$type" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "$@"
    ctest --test-dir "$b" --output-on-failure
    [ "$(ctest --test-dir "$b" -N | sed -n 's/^Total Tests: //p')" = 3 ] || fail "$1: tests other than the parent's"
}

# installs_only_parent NAME: installing the parent installs its own files.
installs_only_parent() {
    local b=$work/$1 files
    cmake --install "$b" --prefix "$b/prefix"
    files=$(cd "$b/prefix" && find . -type f | sort | xargs)
    [ "$files" = "./bin/parent_c ./bin/parent_cxx ./bin/parent_mixed" ] || fail "$1: installing the parent installs [$files]"
}

# No build type: the library must not choose one for the parent, and still
# compiles its own objects optimised.
check_add_subdirectory() {
    local b=$work/parent-add_subdirectory line
    parent_project parent-add_subdirectory add_subdirectory "$src" ""
    installs_only_parent parent-add_subdirectory
    line=$(ninja -C "$b" -t commands parent_c | grep -- '-c [^ ]*qera_libmc_csqrt\.cpp') || fail "no compile command"
    case " $line " in *" -O2 "*) ;; *) fail "the library compiles without optimisation: $line" ;; esac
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
    installs_only_parent parent-fetchcontent
}

# Link-time optimisation in the parent's flags: the library's definitions
# and the C and C++ callers' declarations must not be compared as types at
# the link (-Wlto-type-mismatch, an error with -Werror).
check_lto_parent() {
    parent_project parent-lto add_subdirectory "$src" Release \
        -DCMAKE_C_FLAGS="-flto -Werror" -DCMAKE_CXX_FLAGS="-flto -Werror"
}

# An -Ofast link in the parent: the library warns and the configuration goes on.
check_ofast_parent() {
    local b=$work/parent-ofast
    cmake -S "$here/parent" -B "$b" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DQERA_LIBMC_LOCATION="$src" -DCMAKE_BUILD_TYPE=Release -DEXPECTED_BUILD_TYPE=Release \
        -DCMAKE_EXE_LINKER_FLAGS=-Ofast >"$b.out" 2>&1 || fail "the -Ofast parent does not configure: $(cat "$b.out")"
    grep -q "CMake Warning" "$b.out" && grep -q crtfastmath "$b.out" || fail "no warning about -Ofast: $(cat "$b.out")"
}

# A parent that installs the library with its own files, exports a target
# that links it and makes packages of its own, which must stay its own.
check_packaging_parent() {
    local b=$work/parent-packaging
    parent_project parent-packaging add_subdirectory "$src" Release -DQERA_LIBMC_INSTALL=ON -DPARENT_PACKAGES=ON
    grep -q '^set(CPACK_PACKAGE_NAME "qera_libmc_parent")' "$b/CPackConfig.cmake" ||
        fail "the parent's CPackConfig.cmake is [$(grep CPACK_PACKAGE_NAME "$b/CPackConfig.cmake")]"
    cmake --install "$b" --prefix "$b/prefix"
    for f in bin/parent_c include/qera_libmc.h lib/libqera_libmc.a lib/cmake/qera_libmc/qera_libmcTargets.cmake \
        lib/cmake/parent/parentTargets.cmake share/doc/qera_libmc/LICENSE; do
        [ -f "$b/prefix/$f" ] || fail "the packaging parent does not install $f"
    done
}

# ---- packages --------------------------------------------------------------------

# deb_files DEB: the files and links in DEB, relative to /usr, sorted.
deb_files() {
    dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's,^\./usr/,,' | LC_ALL=C sort | xargs
}

# The shared build makes the three Debian packages and the .tar.gz of the
# whole install; each package holds exactly its files and its own doc files.
check_packages() {
    local b=$work/build-shared stage=$work/deb-root ma version=0.6.2-1 pkg deb want got doc out
    local runtime=libqera-libmc0.6 dev=libqera-libmc-dev tools=qera-libmc-tools tgz debfiles tgzfiles f
    ma=lib/$("$cc" -print-multiarch)
    (cd "$b" && cpack -G "DEB;TGZ")
    declare -A files=(
        [$runtime]="$ma/libqera_libmc.so.0.6 $ma/libqera_libmc.so.0.6.2"
        [$dev]="include/qera_libmc.h $ma/cmake/qera_libmc/qera_libmcConfig.cmake
                $ma/cmake/qera_libmc/qera_libmcConfigVersion.cmake
                $ma/cmake/qera_libmc/qera_libmcTargets-release.cmake $ma/cmake/qera_libmc/qera_libmcTargets.cmake
                $ma/libqera_libmc.a $ma/libqera_libmc.so $ma/pkgconfig/qera_libmc-static.pc $ma/pkgconfig/qera_libmc.pc
                $(for f in $docs; do echo "share/doc/$dev/$f"; done)"
        [$tools]="bin/csqrt share/man/man1/csqrt.1.gz")
    declare -A section=([$runtime]=libs [$dev]=libdevel [$tools]=math)
    # Nothing but the C library (g++'s build of the library needs not even that).
    declare -A depends=([$runtime]="^(libc6 [^,]*)?\$" [$dev]="^$runtime \\(= $version\\)\$"
                        [$tools]="^$runtime \\(= $version\\), libc6 ")
    [ "$(find "$b/packages" -maxdepth 1 -name '*.deb' | wc -l)" = 3 ] || fail "cpack made [$(ls "$b/packages")]"
    rm -rf "$stage"
    debfiles=""
    for pkg in $runtime $dev $tools; do
        deb=$b/packages/${pkg}_${version}_amd64.deb
        [ -f "$deb" ] || fail "no $deb"
        doc=share/doc/$pkg
        want=$(echo "${files[$pkg]}" $doc/changelog.Debian.gz $doc/copyright | xargs -n1 | LC_ALL=C sort | xargs)
        got=$(deb_files "$deb")
        [ "$got" = "$want" ] || fail "$pkg holds [$got], want [$want]"
        debfiles="$debfiles $got"
        [ "$(dpkg-deb -f "$deb" Package)" = "$pkg" ] || fail "$deb is package $(dpkg-deb -f "$deb" Package)"
        [ "$(dpkg-deb -f "$deb" Version)" = $version ] || fail "$pkg has version $(dpkg-deb -f "$deb" Version)"
        [ "$(dpkg-deb -f "$deb" Section)" = "${section[$pkg]}" ] || fail "$pkg is in section $(dpkg-deb -f "$deb" Section)"
        dpkg-deb -f "$deb" Maintainer | grep -q '^qera_libmc authors <[^ ]*@[^ ]*>$' || fail "$pkg maintainer"
        [[ "$(dpkg-deb -f "$deb" Depends)" =~ ${depends[$pkg]} ]] ||
            fail "$pkg depends on [$(dpkg-deb -f "$deb" Depends)], want [${depends[$pkg]}]"
        [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "$pkg has no long description"
        dpkg-deb -x "$deb" "$stage"
        # The doc files: a machine-readable copyright file that carries the
        # licence, and the Debian changelog of this version.
        head -n 1 "$stage/usr/$doc/copyright" |
            grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
            fail "$pkg: copyright is not in the machine-readable format"
        [ "$(sed -n '/^License: Expat$/,$p' "$stage/usr/$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')" = \
          "$(sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE")" ] ||
            fail "$pkg: copyright does not carry the licence of LICENSE as Expat"
        [ "$(zcat "$stage/usr/$doc/changelog.Debian.gz" | head -n 1)" = "qera-libmc ($version) unstable; urgency=medium" ] ||
            fail "$pkg: changelog.Debian.gz begins [$(zcat "$stage/usr/$doc/changelog.Debian.gz" | head -n 1)]"
    done
    deb=$b/packages/${runtime}_${version}_amd64.deb
    out=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs)
    [ "$out" = "libqera_libmc 0.6 $runtime (>= $version)" ] || fail "$runtime shlibs [$out]"
    out=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./triggers)
    [ "$out" = "activate-noawait ldconfig" ] || fail "$runtime triggers [$out]"
    for f in "$stage/usr/bin/csqrt" "$stage/usr/$ma/libqera_libmc.so.0.6.2"; do
        if readelf -S "$f" | grep -q '\.symtab'; then fail "$f is not stripped"; fi
    done
    zcat "$stage/usr/share/man/man1/csqrt.1.gz" | cmp -s - "$src/cli/csqrt.1" || fail "the packages' man page is not cli/csqrt.1"
    expect_doc_links "$stage/usr/share/doc/$dev"
    # The .tar.gz holds what the packages hold, with README.md, LICENSE,
    # CHANGELOG.md and doc/ in the install's doc directory in place of the
    # packages' doc files.
    tgz=$b/packages/qera_libmc-0.6.2-Linux.tar.gz
    tgzfiles=$(tar tzf "$tgz" | grep -v '/$' | sed 's,^[^/]*/,,' | LC_ALL=C sort)
    [ "$(echo "$tgzfiles" | grep -v '^share/doc/' | xargs)" = "$(echo "$debfiles" | xargs -n1 | grep -v '^share/doc/' |
        LC_ALL=C sort | xargs)" ] || fail "the .tar.gz holds [$(echo "$tgzfiles" | xargs)], the packages [$debfiles]"
    [ "$(echo "$tgzfiles" | grep '^share/doc/' | xargs)" = \
      "$(for f in LICENSE $docs; do echo "share/doc/qera_libmc/$f"; done | LC_ALL=C sort | xargs)" ] ||
        fail "the .tar.gz holds [$(echo "$tgzfiles" | xargs)]"
    expect_csqrt_output "$stage/usr/bin/csqrt"
    consume_cmake shared "$stage/usr" "$work/consumer-deb"
    # A static build makes no packages: it says which build does.
    if out=$(cd "$work/build-static" && cpack 2>&1); then fail "cpack in the static build made packages"; fi
    echo "$out" | grep -q 'the packages are made by a shared build' || fail "the static build's cpack says [$out]"
    if echo "$out" | grep -q 'CPack Error'; then fail "the static build's cpack goes on after its message: [$out]"; fi
}

rm -rf "$work"
mkdir -p "$work"
echo "== building the library, and parent projects that build it from source"
run_parallel build_static build_shared add_subdirectory fetchcontent lto_parent ofast_parent packaging_parent
echo "== consuming the installs and the packages"
run_parallel installed_static installed_shared find_package_static find_package_shared \
    pkg_config_static pkg_config_shared pkg_config_archive hidden_in_user_so packages
echo "install and consumer checks passed"
