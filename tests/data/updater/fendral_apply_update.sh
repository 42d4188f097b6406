#!/bin/sh
SRC='/tmp/fendral-update-Ab12/extract/Fendral 1.6'
DST='/home/o'\''brien/Fendral Labs'
STATUS='/home/o'\''brien/.local/share/FendralLabs/updates/fendral_update.status'
LOG='/home/o'\''brien/.local/share/FendralLabs/updates/fendral_update.log'
WORK='/tmp/fendral-update-Ab12'
APP_LOCK='/home/o'\''brien/.local/share/FendralLabs/fendral.lock'
AUTO='1'
MAX_WAIT=21600
UPDATER_PID=4242
EXPECT_VER='1.6.0-rc1;$(reboot)`id`'
APP_NAMES='FendralLabs QFendralApp'

log() { printf '[%s] %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$*" >>"$LOG" 2>/dev/null || :; }
write_status() { printf '%s\n' "$1" >"$STATUS" 2>/dev/null || :; }
cleanup_work() { if [ -n "$WORK" ]; then rm -rf -- "$WORK"; fi; }
fail() { log "$1"; cleanup_work; write_status fail; exit 1; }
defer() { log "$1"; cleanup_work; write_status defer; exit 0; }
# The application holds an flock on its lock file while it runs.
app_running() {
    [ -e "$APP_LOCK" ] || return 1
    command -v flock >/dev/null 2>&1 || return 0
    flock -n -E 75 "$APP_LOCK" true
    [ "$?" -eq 75 ]
}
find_app() {
    for name in $APP_NAMES; do
        if [ -f "$1/$name" ]; then printf '%s\n' "$1/$name"; return 0; fi
    done
    return 1
}
# Every file of $1 exists in $2 with the same bytes.
tree_matches() {
    (cd -- "$1" && find . -type f -exec sh -c 'for f do cmp -s -- "$f" "$0/$f" || exit 1; done' "$2" {} +)
}

log "=== update src=$SRC dst=$DST auto=$AUTO ver=$EXPECT_VER ==="
cd / || :

waited=0
while kill -0 "$UPDATER_PID" 2>/dev/null; do
    waited=$((waited + 1))
    if [ "$waited" -ge 120 ]; then defer "updater still running after 120 s - deferring"; fi
    sleep 1
done

if app_running; then
    if [ "$AUTO" = 1 ]; then limit=$MAX_WAIT; step=30; else limit=600; step=1; fi
    waited=0
    while app_running && [ "$waited" -lt "$limit" ]; do
        sleep "$step"
        waited=$((waited + step))
    done
    if app_running; then defer "app still running - deferring to the next check"; fi
fi

case "$DST" in
    /) fail "invalid install dir: $DST" ;;
    /*) ;;
    *) fail "invalid install dir: $DST" ;;
esac
NEW="$DST.new"
OLD="$DST.old"
rm -rf -- "$NEW" "$OLD"
mkdir -p -- "$NEW" || fail "cannot create $NEW - live install untouched"

log "staging $SRC -> $NEW"
if ! cp -R -P -- "$SRC/." "$NEW/"; then rm -rf -- "$NEW"; fail "stage copy failed - live install untouched"; fi
if ! tree_matches "$SRC" "$NEW"; then rm -rf -- "$NEW"; fail "stage copy differs from the package - live install untouched"; fi
if ! find_app "$NEW" >/dev/null; then rm -rf -- "$NEW"; fail "no application in the package - live install untouched"; fi
if [ "$AUTO" = 1 ] && app_running; then rm -rf -- "$NEW"; defer "app reopened during staging - deferring"; fi

had_old=0
if [ -e "$DST" ]; then
    if ! mv -- "$DST" "$OLD"; then rm -rf -- "$NEW"; fail "cannot move the live install aside - live install untouched"; fi
    had_old=1
fi
if ! mv -- "$NEW" "$DST"; then
    if [ "$had_old" = 1 ]; then mv -- "$OLD" "$DST"; fi
    rm -rf -- "$NEW"
    fail "cannot move the new files into place - previous version restored"
fi
if ! tree_matches "$SRC" "$DST"; then
    rm -rf -- "$DST"
    if [ "$had_old" = 1 ]; then mv -- "$OLD" "$DST"; fi
    fail "new files did not replace the live install - previous version restored"
fi
if [ -n "$EXPECT_VER" ]; then
    printf '%s\n' "$EXPECT_VER" >"$DST/version.txt" || log "could not write version.txt"
fi
if [ "$AUTO" != 1 ]; then
    if app=$(find_app "$DST"); then
        (cd -- "$DST" && nohup "$app" >/dev/null 2>&1 &)
        log "launched $app"
    fi
fi
rm -rf -- "$OLD"
cleanup_work
log "swap ok -> $DST ($EXPECT_VER)"
write_status ok
exit 0
