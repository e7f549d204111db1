#!/usr/bin/env bash
# Builds the Debian package from this build tree, checks it with lintian, unpacks it into a
# scratch root and checks that the installed programs start and their files are valid.
#   package_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }

"$src/scripts/make-package" --from-build "$build" "$work" >"$work/make.log" 2>&1 ||
    { cat "$work/make.log"; echo "FAIL: the package was not built"; exit 1; }
deb=$(ls "$work"/varnelion_*.deb)
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

# lintian refuses to run as root without this; errors fail the test, warnings are shown.
if lintian --allow-root --fail-on error --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1; then
    echo "ok: lintian finds no errors"
else
    fail "lintian"
fi
cat "$work/lintian.log"

root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
for program in VN vnpick vnfax vnprint vnvmodem; do
    check "$program is installed" test -x "$bin/$program"
done

check "VN --version" bash -c "'$bin/VN' --version | grep -q '^VN (Varnelion) [0-9]'"
check "VN --help" bash -c "'$bin/VN' --help | grep -q -- '--version'"
check "vnfax --help" bash -c "'$bin/vnfax' --help 2>&1 | grep -q 'vnfax COMMAND'"

# A fresh user: the installed programs keep everything in ~/.local/share/varnelion/.
home=$work/home
mkdir -p "$home"
run_fresh() { # starts a window program for a few seconds on the fresh home, then ends it
    env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run" \
        timeout -s TERM 6 "$@" >/dev/null 2>&1
    local status=$?
    [[ $status == 0 || $status == 124 ]]
}
mkdir -p -m 700 "$work/run"
data=$home/.local/share/varnelion
check "vnpick starts on a fresh home" run_fresh "$bin/vnpick"
check "vnpick creates the phone book" test -f "$data/VNPB.DBF"
check "VN starts on a fresh home" run_fresh "$bin/VN"
for made in VNOUT.DBF VNREC.DBF SEND Receive; do
    check "VN creates $made" test -e "$data/$made"
done
check "VN gives a new home the shipped cover templates" \
    bash -c "compgen -G '$data/Covers/*.[fF][cC][tT]' >/dev/null"
check "nothing is written beside the installed programs" \
    bash -c "[[ -z \$(find '$root/usr/bin' -newer '$deb' ! -type d) ]]"

share=$root/usr/share
check "desktop entries are valid" desktop-file-validate "$share"/applications/*.desktop
check "AppStream metainfo is valid" appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml
check "the icon is installed" test -f "$share/icons/hicolor/scalable/apps/varnelion.svg" -a \
    -f "$share/icons/hicolor/48x48/apps/varnelion.png"
for page in "$share"/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    check "man page $(basename "$page") renders without warnings" test -z "$warnings"
    [[ -n $warnings ]] && echo "$warnings"
done

echo "$failures failure(s)"
[[ $failures == 0 ]]
