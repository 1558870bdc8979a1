#!/usr/bin/env bash
# install_check.sh BUILD_DIR SOURCE_DIR: installs the build tree into a temporary prefix, moves the
# prefix elsewhere and runs the installed programs from there, with the build and source trees
# (and the configured font folder) hidden behind empty mounts in a private mount namespace, so that
# nothing the programs need can come from them. Where no namespace can be made the programs run
# beside the trees, and the library and font checks below still tell where things came from.
# The environment gives BINDIR, LIBDIR, DATADIR and MANDIR (relative to the prefix),
# FONT_INSTALL_DIR (the configured font folder) and BRIVON_VERSION.
set -euo pipefail
export build=$1 source=$2
export work
work=$(mktemp -d /tmp/brivon-install.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "install check: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/staged" >"$work/install.log" || {
  cat "$work/install.log"
  fail "cmake --install failed"
}
mv "$work/staged" "$work/prefix"
export prefix=$work/prefix

for f in "$BINDIR"/{brivon,brivon32,brivon-emulator,pixkit,brivon-view} \
  "$LIBDIR"/lib{pixkit32,qplan32,gadget32,srvpick32}.so.1 \
  "$DATADIR"/brivon/{cour12.fnt,LICENSE-DejaVu.txt,brivon32.html} \
  "$BINDIR"/{prnwatch32,brivon-dde} "$MANDIR"/man1/brivon-dde.1 \
  "$MANDIR"/man1/{brivon,pixkit}.1 "$MANDIR"/man8/brivon-emulator.8 \
  "$DATADIR"/applications/brivon32.desktop "$DATADIR"/icons/hicolor/scalable/apps/brivon32.svg \
  "$DATADIR"/applications/brivon-view.desktop "$DATADIR"/mime/packages/brivon-fax.xml \
  "$DATADIR"/bash-completion/completions/{brivon,pixkit} lib/systemd/system/brivon-emulator.service; do
  [[ -f $prefix/$f ]] || fail "$f is not installed"
done

# The checks that need the programs themselves; run where the trees may be hidden.
run_installed() {
  set -euo pipefail
  cd "$work"
  export PATH=$prefix/$BINDIR:/usr/bin:/bin HOME=$work/home XDG_CONFIG_HOME=$work/config \
    XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"

  # Every library of ours resolves inside the moved prefix.
  local f
  for f in "$prefix/$BINDIR"/* "$prefix/$LIBDIR"/lib*.so.1; do
    ldd "$f" >"$work/ldd.txt" 2>&1 || fail "ldd $f: $(cat "$work/ldd.txt")"
    ! grep -q "not found" "$work/ldd.txt" || fail "$f: $(grep "not found" "$work/ldd.txt")"
    while read -r lib _ path _; do
      [[ $path == "$prefix/$LIBDIR/$lib" || $path -ef "$prefix/$LIBDIR/$lib" ]] ||
        fail "$f loads $lib from $path"
    done < <(grep -E '^\s*lib(pixkit|qplan|gadget|srvpick)[0-9]+\.so' "$work/ldd.txt")
  done

  [[ $(brivon --version) == "brivon $BRIVON_VERSION" ]] || fail "brivon --version: $(brivon --version)"
  [[ $(brivon32 --version 2>/dev/null) == "brivon32 $BRIVON_VERSION" ]] || fail "brivon32 --version"
  brivon-emulator --help | head -1 | grep -q '^usage: brivon-emulator ' || fail "brivon-emulator --help"
  brivon-dde --help | head -1 | grep -q '^Usage: brivon-dde ' || fail "brivon-dde --help"

  # Text becomes fax pages with the installed font.
  printf 'G\xc3\xb6teborg, 24 December\n\nDear reader,\n\nthe installed font draws this letter.\n' >letter.txt
  pixkit convert letter.txt letter.tif --comp g4 || fail "pixkit convert of a text file"
  pixkit info letter.tif >info.txt || fail "pixkit info"
  grep -q 1728 info.txt || fail "pixkit info shows no 1728-pixel page: $(cat info.txt)"
  # ... and it is the font of this prefix: spoilt, it is the one the error names.
  local font=$prefix/$DATADIR/brivon/cour12.fnt
  cp "$font" cour12.good
  printf 'not a font' >"$font"
  if pixkit convert letter.txt spoilt.tif 2>spoilt.txt; then fail "pixkit drew text with a spoilt font"; fi
  grep -qF "$font" spoilt.txt || fail "the font used is not the installed one: $(cat spoilt.txt)"
  cp cour12.good "$font"

  # The service runs the installed emulator with the unit's own options; brivon logs on to it.
  local unit=$prefix/lib/systemd/system/brivon-emulator.service
  local -a cmd
  read -r -a cmd <<<"$(sed -n 's/^ExecStart=//p' "$unit")"
  [[ ${cmd[0]} == "$work/staged/$BINDIR/brivon-emulator" ]] || fail "the unit starts ${cmd[0]}"
  cmd[0]=$prefix/$BINDIR/brivon-emulator
  cmd=("${cmd[@]/#\/var\/lib\/brivon-emulator/$work/data}")
  cmd=("${cmd[@]/#\/run\/brivon-emulator/$work/run}")
  mkdir -p "$work/data" "$work/run"
  local password
  password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | cut -c1-12)
  BRIVON_ADMIN_PASSWORD=$password "${cmd[@]}" 2>emulator.log &
  local emulator=$!
  local i
  for i in $(seq 100); do
    compgen -G "$work/run/pipes/*/faxbios.pip" >/dev/null && break
    kill -0 "$emulator" 2>/dev/null || fail "the emulator of the unit did not start: $(cat emulator.log)"
    sleep 0.1
  done
  local rc=0
  printf '%s\n' "$password" | BRIVON_PIPE_ROOT=$work/run/pipes brivon -s . -u admin whoami --password-stdin \
    >whoami.txt 2>&1 || rc=$?
  kill -TERM "$emulator"
  wait "$emulator" || fail "the emulator did not stop cleanly: $(cat emulator.log)"
  ((rc == 0)) || fail "brivon whoami against the unit's emulator: $(cat whoami.txt)"
  grep -q admin whoami.txt || fail "brivon whoami: $(cat whoami.txt)"

  # systemd takes the unit as it stands (with the program where the prefix is now).
  if command -v systemd-analyze >/dev/null; then
    mkdir -p units
    sed "s|^ExecStart=[^ ]*|ExecStart=$prefix/$BINDIR/brivon-emulator|" "$unit" >units/brivon-emulator.service
    MANPATH=$prefix/$MANDIR systemd-analyze verify units/brivon-emulator.service >verify.txt 2>&1 ||
      fail "systemd-analyze verify: $(cat verify.txt)"
  fi

  # The desktop entries start an installed program and name an installed icon.
  local entry
  for entry in "$prefix/$DATADIR"/applications/{brivon32,brivon-view}.desktop; do
    [[ -x $prefix/$BINDIR/$(sed -n '0,/^Exec=/s/^Exec=\([^ ]*\).*/\1/p' "$entry") ]] || fail "Exec= of $entry"
    [[ -f $prefix/$DATADIR/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$entry").svg ]] || fail "Icon= of $entry"
    if command -v desktop-file-validate >/dev/null; then
      desktop-file-validate "$entry" >validate.txt 2>&1 || fail "$(cat validate.txt)"
      [[ ! -s validate.txt ]] || fail "$(cat validate.txt)"
    fi
  done
  [[ $(brivon-view --version) == "brivon-view $BRIVON_VERSION" ]] || fail "brivon-view --version"
  # The fax types' MIME package compiles, and gives DCX files their type.
  if command -v update-mime-database >/dev/null; then
    mkdir -p mime/packages
    cp "$prefix/$DATADIR/mime/packages/brivon-fax.xml" mime/packages/
    update-mime-database "$work/mime" >mime.txt 2>&1 || fail "update-mime-database: $(cat mime.txt)"
    grep -q ':image/x-dcx:\*\.dcx$' mime/globs2 || fail "brivon-fax.xml gives *.dcx no type"
  fi

  # The completions load and complete their programs.
  local program
  for program in brivon pixkit; do
    bash -c "source '$prefix/$DATADIR/bash-completion/completions/$program' && complete -p $program" >/dev/null ||
      fail "the completion of $program does not load"
  done

  # The manual pages format without a warning.
  if command -v groff >/dev/null; then
    for f in "$prefix/$MANDIR"/man*/*; do
      groff -man -Tutf8 -ww -z "$f" 2>groff.txt || fail "groff $f"
      [[ ! -s groff.txt ]] || fail "$f: $(cat groff.txt)"
    done
  fi
}
export -f run_installed fail
export BINDIR LIBDIR DATADIR MANDIR BRIVON_VERSION

if unshare -rm true 2>/dev/null; then
  # shellcheck disable=SC2016
  unshare -rm bash -c '
    for dir in "$source" "$build" "$FONT_INSTALL_DIR"; do
      if [[ -e $dir ]]; then mount -t tmpfs hidden "$dir" || fail "cannot hide $dir"; fi
    done
    run_installed'
else
  echo "install check: no private mount namespace; the programs run beside the build tree"
  run_installed
fi
echo "install check: passed"
