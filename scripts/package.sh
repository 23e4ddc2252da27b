#!/usr/bin/env bash
# Makes every release artifact into dist/:
#   dualmaster-<version>-win64-setup.exe   the Windows installer (NSIS)
#   dualmaster-<version>-win64.zip         the portable Windows form
#   dualmaster_<version>-<revision>_amd64.deb  the Debian package (revision: DM_DEBIAN_REVISION)
#   dualmaster-web-<version>.zip           the web page's static folder (also in the .deb)
#   dualmaster-<version>.tar.gz            the sources of the last commit
#   SHA256SUMS                             their checksums
#   SHA256SUMS.asc                         its signature, when DM_GPG_KEY is given
# With DM_SIGN_CERT and DM_SIGN_KEY the exes, the installer and its uninstaller
# are signed (Authenticode); see scripts/lib/sign.sh and docs/RELEASING.md.
# from the release presets (build/release, build/mingw-release) with CPack,
# the web page from the web-release preset (scripts/lib/web_zip.py),
# and the tarball with git archive. The names come from the builds' manifests
# (package-manifest.json).
# The files' dates are the last commit's (or SOURCE_DATE_EPOCH's), so two
# runs on one commit give the same bytes. Everything is made in a staging folder and
# moved into dist/ only when every step has succeeded; a failing step is
# named, with the end of its log.
#   DM_BUILD_ROOT  where the two build folders go (default build/)
#   DM_DIST        where the artifacts go (default dist/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_root=$(realpath -m "${DM_BUILD_ROOT:-$root/build}")
dist=$(realpath -m "${DM_DIST:-$root/dist}")
jobs=$(nproc)
(( jobs > 6 )) && jobs=6

scripts/install-deps.sh build qt windows package web

# The date of every file inside: the last commit's, unless given.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || true)}
[[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] ||
    { echo "package: no commit to date the artifacts by; set SOURCE_DATE_EPOCH" >&2; exit 1; }
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8   # zip entries keep local times; make them UTC
umask 022

mkdir -p "$build_root" "$(dirname "$dist")"
staging=$(mktemp -d "$(dirname "$dist")/.dist-staging.XXXXXX")
trap 'rm -rf "$staging"' EXIT
logs=$staging/logs
mkdir -p "$logs" "$staging/out"

step() {  # step <name> <command...>: runs it with its output in a log
    local name=$1 log
    shift
    log=$logs/$(echo "$name" | tr -c 'A-Za-z0-9\n' '-').log
    echo "== $name"
    "$@" >"$log" 2>&1 || {
        local rc=$?
        tail -n 30 "$log" >&2
        echo "package: step '$name' failed (exit $rc); nothing in $dist was changed" >&2
        exit 1
    }
}

build() {  # build <preset> [cmake options]: configures and builds it in the build root
    cmake --preset "$1" -B "$build_root/$1" "${@:2}" &&
        cmake --build "$build_root/$1" -j "$jobs"
}

package() {  # package <preset> <generators>
    (cd "$build_root/$1" && cpack -G "$2" -B "$staging/cpack-$1") &&
        find "$staging/cpack-$1" -maxdepth 1 -type f -exec mv {} "$staging/out/" \;
}

# The web page's static folder as `cmake --install` puts it, in a folder of
# its own that the .deb takes it from (DM_WEB_FOLDER) and the zip is made of.
web_folder=$build_root/web-release/staged/share/dualmaster/web
web_page() {
    build web-release &&
        rm -rf "$build_root/web-release/staged" &&
        cmake --install "$build_root/web-release" --prefix "$build_root/web-release/staged"
}
web_zip() {
    local manifest=$build_root/release/package-manifest.json name root
    name=$(python3 scripts/lib/package_manifest.py "$manifest" web-zip) &&
        root=$(python3 scripts/lib/package_manifest.py "$manifest" web-zip-root) &&
        python3 scripts/lib/web_zip.py "$web_folder" "$staging/out/$name" "$root"
}

step "Web page build" web_page
step "Linux release build" build release -DDM_WEB_FOLDER="$web_folder"
step "Debian package" package release DEB
step "web page zip" web_zip
step "Windows release build" build mingw-release
step "Windows zip and installer" package mingw-release "ZIP;NSIS"

# The last commit's files, with the commit written into them (export-subst,
# .gitattributes): a tarball builds without git and still knows its commit.
# The same commit gives the same bytes: git archive dates every entry by the
# commit, and gzip -n stores no name or time.
source_tarball() {
    local manifest=$build_root/release/package-manifest.json name prefix
    name=$(python3 scripts/lib/package_manifest.py "$manifest" tarball) &&
        prefix=$(python3 scripts/lib/package_manifest.py "$manifest" tarball-root) &&
        git -c tar.umask=0022 archive --format=tar --prefix="$prefix" HEAD |
        gzip -n -9 >"$staging/out/$name"
}
[[ -z $(git status --porcelain --untracked-files=no 2>/dev/null) ]] ||
    echo "package: uncommitted changes are in the builds but not in the source tarball" >&2
step "source tarball" source_tarball

checksums() {
    (cd "$staging/out" && sha256sum -- * >SHA256SUMS) &&
        scripts/lib/sign.sh sums "$staging/out/SHA256SUMS"
}
step "checksums" checksums

# Replace dist/ as a whole, so that it never mixes two runs.
rm -rf "$dist.old"
[[ -e $dist ]] && mv "$dist" "$dist.old"
mv "$staging/out" "$dist"
rm -rf "$dist.old"
echo "== dist: $dist"
(cd "$dist" && ls -l --time-style=+ -- * | awk '{print "  " $5 "  " $NF}')
