#!/bin/bash
# cmake --install puts the program and its launcher in place: the launcher starts the
# installed program with the link it was opened for and offers it for sip: and tel: links.
set -u
build="${ZOLU_BUILD_DIR:-build/dev}"
scratch="${ZOLU_SCRATCH:-/tmp/zolu_install}"
prefix="$scratch/prefix with space"
rm -rf "$scratch"
mkdir -p "$scratch"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }
fail=0
[ -x "$prefix/bin/zolu-phone" ] || { echo "FAIL: no program in bin/"; fail=1; }
entry="$prefix/share/applications/zolu-phone.desktop"
[ -f "$entry" ] || { echo "FAIL: no launcher"; cat "$scratch/install.log"; exit 1; }
cat "$entry"
value() { grep "^$1=" "$entry" | cut -d= -f2-; }
[ "$(head -1 "$entry")" = "[Desktop Entry]" ] || { echo "FAIL: not a desktop entry"; fail=1; }
[ "$(value Type)" = "Application" ] || { echo "FAIL: Type"; fail=1; }
[ "$(value Exec)" = "\"$prefix/bin/zolu-phone\" %u" ] || { echo "FAIL: Exec $(value Exec)"; fail=1; }
case ";$(value MimeType)" in *";x-scheme-handler/sip;"*) ;; *) echo "FAIL: not offered for sip: links"; fail=1 ;; esac
case ";$(value MimeType)" in *";x-scheme-handler/tel;"*) ;; *) echo "FAIL: not offered for tel: links"; fail=1 ;; esac
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || { echo "FAIL: desktop-file-validate"; fail=1; }
fi
"$prefix/bin/zolu-phone" --help | grep -q "^usage: zolu-phone" || { echo "FAIL: installed program does not run"; fail=1; }
exit $fail
