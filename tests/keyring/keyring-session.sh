#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus, inside a fresh HOME that is removed afterwards.
#   keyring-session.sh --keyring    -- command...   with gnome-keyring's Secret Service on that bus
#   keyring-session.sh --no-keyring -- command...   with no Secret Service at all
# The bus has no service directories, so nothing is started on demand: not even a keyring daemon
# that the desktop would activate. KORVANE_KEYRING_HOME names the HOME, so the command can look at it.
set -euo pipefail

mode="${1:-}"
shift
[ "${1:-}" = "--" ] && shift
case "$mode" in
  --keyring|--no-keyring) ;;
  *) echo "usage: $0 --keyring|--no-keyring -- command..." >&2; exit 2 ;;
esac

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/runtime"
chmod 700 "$root/runtime"

cat > "$root/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$root/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

export HOME="$root/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$root/runtime"
export KORVANE_KEYRING_HOME="$HOME"
export KORVANE_KEYRING_MODE="$mode"
unset GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

inner='
set -euo pipefail
if [ "$KORVANE_KEYRING_MODE" = "--keyring" ]; then
  # A blank password would make gnome-keyring write the keyring unencrypted.
  printf "%s" "korvane-test-keyring" |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$XDG_RUNTIME_DIR/daemon.log" 2>&1 &
  daemon=$!
  trap "kill $daemon 2>/dev/null || true" EXIT
  if ! gdbus wait --session --timeout 20 org.freedesktop.secrets; then
    echo "keyring-session: gnome-keyring-daemon did not come up" >&2
    cat "$XDG_RUNTIME_DIR/daemon.log" >&2 || true
    exit 1
  fi
fi
"$@"
'
dbus-run-session --config-file="$root/bus.conf" -- bash -c "$inner" keyring-session "$@"
