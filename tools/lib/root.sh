# Sourced by the scripts that need root (package installs, port 80, mounts, network
# namespaces). As root they run as they are; as any other user
#   as_root "$0" "$@"
# at the top runs the script again through sudo, keeping the variables it reads.

# The variables the scripts read from their caller; sudo would drop them.
AS_ROOT_KEEP=(TARNIX_WEB_ENGINE SKIP_WEBENGINE SKIP_WEBKITGTK SKIP_SANITIZERS SKIP_FUZZ FUZZ_SECONDS DISPLAY XAUTHORITY TMPDIR E2E_PATIENCE)

as_root() {
  local script=$1 name keep=()
  shift
  [ "$(id -u)" -eq 0 ] && return 0
  if ! command -v sudo >/dev/null; then
    echo "$(basename "$script"): needs root; run it as root, or as a user who may use sudo" >&2
    exit 1
  fi
  for name in "${AS_ROOT_KEEP[@]}"; do
    [ -n "${!name+set}" ] && keep+=("$name=${!name}")
  done
  exec sudo env "${keep[@]}" bash "$script" "$@"
}
