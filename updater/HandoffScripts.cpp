/*
 * Builds the scripts that replace the installed application after the update checker has exited,
 * and writes script files and log lines to disk. Each script starts with variable assignments made
 * from quoted parameters, and a fixed body that reads those variables follows, so values are not
 * spliced into the body itself. Two of the scripts swap in an unpacked folder, the third runs an
 * installer. All three wait for the updater process and the application's lock file before
 * changing the install, and they leave ok, fail or defer in the status file as their result.
 */
#include "HandoffScripts.h"

#include "SafeArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace fendral::updater {

namespace {

// PowerShell scripts are for Windows whatever system writes them.
QString nativePath(const QString& path)
{
    // Done by hand because QDir::toNativeSeparators changes nothing when the program runs on
    // another system. "C:/Apps/Fendral" becomes "C:\Apps\Fendral", and an empty path stays empty.
    QString windows = path;
    windows.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return windows;
}

// Copies the package to $DST.new and compares it byte for byte before the live folder is renamed
// to $DST.old, so a failed copy leaves the install alone. Both folders sit beside $DST, which
// normally keeps the renames on one file system. If the second rename or the final comparison
// fails, $OLD is moved back. tree_matches checks only from $1 to $2, so extra files in $2 go
// unnoticed. Without the flock command, an existing lock file counts as a running application.
// With AUTO=1 and MAX_WAIT=100 the wait ends at 120 s, since the limit is tested before each 30 s
// sleep.
const char* const kShellBody = R"SH(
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
)SH";

// Shared by both PowerShell scripts: logging, the status file, the wait for the update
// checker (by its process id) and for the application (by its lock file).
const char* const kPowershellCommon = R"PS(
function Log([string]$m) { try { Add-Content -LiteralPath $LOG -Encoding UTF8 -Value ('[{0}] {1}' -f (Get-Date -Format 'yyyy-MM-dd HH:mm:ss'), $m) } catch { } }
function Write-Status([string]$s) { try { Set-Content -LiteralPath $STATUS -Encoding ASCII -Value $s } catch { } }
function Remove-Work { if ($WORK) { Remove-Item -LiteralPath $WORK -Recurse -Force -ErrorAction SilentlyContinue } }
function Test-AppRunning {
    if (-not (Test-Path -LiteralPath $APP_LOCK)) { return $false }
    try { $f = [System.IO.File]::Open($APP_LOCK, 'Open', 'ReadWrite', 'None'); $f.Close(); return $false } catch { return $true }
}
function Wait-Updater {
    try { Wait-Process -Id $UPDATER_PID -Timeout 120 -ErrorAction SilentlyContinue } catch { }
    if (Get-Process -Id $UPDATER_PID -ErrorAction SilentlyContinue) { Defer 'updater still running after 120 s - deferring' }
}
function Wait-App {
    if (-not (Test-AppRunning)) { return }
    if ($AUTO -eq '1') { $limit = $MAX_WAIT; $step = 30 } else { $limit = 600; $step = 1 }
    $waited = 0
    while ((Test-AppRunning) -and $waited -lt $limit) { Start-Sleep -Seconds $step; $waited += $step }
    if (Test-AppRunning) { Defer 'app still running - deferring to the next check' }
}
function Find-AppExe([string]$dir) {
    foreach ($n in $APP_NAMES) { $p = Join-Path $dir $n; if (Test-Path -LiteralPath $p -PathType Leaf) { return $p } }
    return $null
}
)PS";

// Makes the same swap as the shell body, comparing SHA-256 hashes. The shared wait functions call
// Defer, which PowerShell looks up at call time, so it must be defined before Wait-Updater runs. A
// copy error is only logged; Test-TreeMatches and Find-AppExe decide whether staging worked. In
// the catch block $old is renamed back only if $DST is gone, which means the first rename
// succeeded and the second did not. The desktop shortcut is rewritten only if the current or the
// legacy link already points into $DST, and a $LNK that leads elsewhere is left as it is.
const char* const kPowershellUpdateBody = R"PS(
function Fail([string]$m) { Log $m; Write-Status 'fail'; Remove-Work; exit 1 }
function Defer([string]$m) { Log $m; Write-Status 'defer'; Remove-Work; exit 0 }
function Test-TreeMatches([string]$from, [string]$to) {
    foreach ($f in Get-ChildItem -LiteralPath $from -Recurse -File -Force) {
        $rel = $f.FullName.Substring($from.Length).TrimStart('\')
        $other = Join-Path $to $rel
        if (-not (Test-Path -LiteralPath $other -PathType Leaf)) { return $false }
        if ((Get-FileHash -LiteralPath $f.FullName -Algorithm SHA256).Hash -ne (Get-FileHash -LiteralPath $other -Algorithm SHA256).Hash) { return $false }
    }
    return $true
}
function Update-DesktopShortcut([string]$exe) {
    try {
        $shell = New-Object -ComObject WScript.Shell
        function Test-Ours([string]$lnk) {
            if (-not (Test-Path -LiteralPath $lnk)) { return $false }
            $t = $shell.CreateShortcut($lnk).TargetPath
            return ([System.IO.Path]::GetDirectoryName($t)) -ieq $DST
        }
        $lnkOurs = Test-Ours $LNK
        $legacyOurs = Test-Ours $LEGACY_LNK
        if (-not ($lnkOurs -or $legacyOurs)) { return }
        if ((Test-Path -LiteralPath $LNK) -and -not $lnkOurs) { return }
        $s = $shell.CreateShortcut($LNK); $s.TargetPath = $exe; $s.WorkingDirectory = $DST; $s.Description = 'Fendral Labs'; $s.Save()
        if ($legacyOurs) { Remove-Item -LiteralPath $LEGACY_LNK -Force -ErrorAction SilentlyContinue }
    } catch { Log ('shortcut failed: ' + $_) }
}

Log ('=== Windows update src=' + $SRC + ' dst=' + $DST + ' auto=' + $AUTO + ' ver=' + $EXPECT_VER + ' ===')
Set-Location $env:TEMP
Wait-Updater
Wait-App
$parent = Split-Path -LiteralPath $DST -Parent
$leaf = Split-Path -LiteralPath $DST -Leaf
if (-not $parent) { Fail ('invalid install dir: ' + $DST) }
$new = Join-Path $parent ($leaf + '.new')
$old = Join-Path $parent ($leaf + '.old')
foreach ($p in @($new, $old)) { if (Test-Path -LiteralPath $p) { Remove-Item -LiteralPath $p -Recurse -Force -ErrorAction SilentlyContinue } }
New-Item -ItemType Directory -Path $new -Force | Out-Null
Log ('staging ' + $SRC + ' -> ' + $new)
try { Copy-Item -Path (Join-Path $SRC '*') -Destination $new -Recurse -Force -ErrorAction Stop } catch { Log ('copy failed: ' + $_) }
if (-not (Test-TreeMatches $SRC $new) -or -not (Find-AppExe $new)) {
    Remove-Item -LiteralPath $new -Recurse -Force -ErrorAction SilentlyContinue
    Fail 'stage copy failed or application missing - live install untouched'
}
if (($AUTO -eq '1') -and (Test-AppRunning)) { Remove-Item -LiteralPath $new -Recurse -Force -ErrorAction SilentlyContinue; Defer 'app reopened during staging - deferring' }
$hadOld = Test-Path -LiteralPath $DST
try {
    if ($hadOld) { Rename-Item -LiteralPath $DST -NewName ($leaf + '.old') -ErrorAction Stop }
    Rename-Item -LiteralPath $new -NewName $leaf -ErrorAction Stop
} catch {
    Log ('rename swap failed: ' + $_)
    if ($hadOld -and -not (Test-Path -LiteralPath $DST) -and (Test-Path -LiteralPath $old)) { Rename-Item -LiteralPath $old -NewName $leaf }
    Remove-Item -LiteralPath $new -Recurse -Force -ErrorAction SilentlyContinue
    Fail 'cannot move the new files into place - previous version restored'
}
if (-not (Test-TreeMatches $SRC $DST)) {
    Remove-Item -LiteralPath $DST -Recurse -Force -ErrorAction SilentlyContinue
    if ($hadOld) { Rename-Item -LiteralPath $old -NewName $leaf }
    Fail 'new files did not replace the live install - previous version restored'
}
if ($EXPECT_VER) {
    try { Set-Content -LiteralPath (Join-Path $DST 'version.txt') -Encoding ASCII -Value $EXPECT_VER } catch { }
    try { New-Item -Path 'HKCU:\Software\Fendral' -Force | Out-Null; Set-ItemProperty -Path 'HKCU:\Software\Fendral' -Name 'Version' -Value $EXPECT_VER; Set-ItemProperty -Path 'HKCU:\Software\Fendral' -Name 'InstallDir' -Value $DST } catch { }
}
$exe = Find-AppExe $DST
if (Get-Command Unblock-File -ErrorAction SilentlyContinue) { Get-ChildItem -LiteralPath $DST -Filter '*.exe' | Unblock-File }
Update-DesktopShortcut $exe
if ($AUTO -ne '1') { Start-Process -FilePath $exe -WorkingDirectory $DST; Log ('launched ' + $exe) }
Remove-Item -LiteralPath $old -Recurse -Force -ErrorAction SilentlyContinue
Write-Status 'ok'
Log ('swap ok -> ' + $DST + ' (' + $EXPECT_VER + ')')
Remove-Work
exit 0
)PS";

// Hashes the installer again after the waits, because the file may have changed on disk since the
// download was checked. Reading $p.Handle right after the start keeps the process handle, without
// which ExitCode can come back empty. WaitForExit takes milliseconds, so 1800000 is 30 minutes.
// Exit code 0 alone is not success: an application must also be found in the folder from
// Get-InstallDir, which prefers the registry value and falls back to $DST. Unlike in the update
// body, Fail calls Start-App, so an interactive user gets the installed application back; with
// AUTO=1 nothing is launched.
const char* const kPowershellSetupBody = R"PS(
$setupLog = Join-Path $WORK 'fendral_setup.log'
function Get-InstallDir {
    try { $v = (Get-ItemProperty -Path 'HKCU:\Software\Fendral' -Name 'InstallDir' -ErrorAction Stop).InstallDir; if ($v) { return $v } } catch { }
    return $DST
}
function Start-App {
    if ($AUTO -eq '1') { return }
    $dir = Get-InstallDir
    $exe = Find-AppExe $dir
    if ($exe) { Start-Process -FilePath $exe -WorkingDirectory $dir; Log ('launched ' + $exe) } else { Log ('no app exe in ' + $dir + ' - not relaunching') }
}
function Fail([string]$m) { Log $m; Write-Status 'fail'; Start-App; Remove-Work; exit 1 }
function Defer([string]$m) { Log $m; Write-Status 'defer'; Remove-Work; exit 0 }

Log ('=== Windows setup update setup=' + $SETUP + ' dst=' + $DST + ' auto=' + $AUTO + ' ver=' + $EXPECT_VER + ' ===')
Set-Location $env:TEMP
Wait-Updater
Wait-App
if (-not (Test-Path -LiteralPath $SETUP)) { Fail ('installer missing: ' + $SETUP) }
if ((Get-FileHash -LiteralPath $SETUP -Algorithm SHA256).Hash.ToLower() -ne $SHA) { Remove-Item -LiteralPath $SETUP -Force; Fail 'installer SHA-256 changed since download - not running it' }
if (Get-Command Unblock-File -ErrorAction SilentlyContinue) { Unblock-File -LiteralPath $SETUP }
$installerArgs = '/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /LOG="' + $setupLog + '"'
Log ('running installer ' + $installerArgs)
try { $p = Start-Process -FilePath $SETUP -ArgumentList $installerArgs -PassThru -ErrorAction Stop; $null = $p.Handle } catch { Fail ('installer did not start: ' + $_) }
if (-not $p.WaitForExit(1800000)) { Fail 'installer still running after 30 min' }
Log ('installer exit ' + $p.ExitCode + ' (Inno log: ' + $setupLog + ')')
Remove-Item -LiteralPath $SETUP -Force -ErrorAction SilentlyContinue
if ($p.ExitCode -ne 0) { Fail ('installer failed with exit code ' + $p.ExitCode) }
$dir = Get-InstallDir
if (-not (Find-AppExe $dir)) { Fail ('installer reported success but no app exe in ' + $dir) }
if ($EXPECT_VER) {
    try { Set-Content -LiteralPath (Join-Path $dir 'version.txt') -Encoding ASCII -Value $EXPECT_VER } catch { }
    try { New-Item -Path 'HKCU:\Software\Fendral' -Force | Out-Null; Set-ItemProperty -Path 'HKCU:\Software\Fendral' -Name 'Version' -Value $EXPECT_VER } catch { }
}
Write-Status 'ok'
Log ('setup ok -> ' + $dir + ' (' + $EXPECT_VER + ')')
Start-App
Remove-Work
exit 0
)PS";

// Gives a PowerShell array literal, such as @('a.exe', 'b.exe'). The @( ) keeps it an array for
// one item too, and an empty list gives @().
QString psList(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items) {
        quoted.append(psQuote(item));
    }
    return QStringLiteral("@(") + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The names are fixed here because applicationFileNames() answers for the system this program was
// built for, while these scripts always run on Windows. The two Windows lists must stay equal.
// Order matters: Find-AppExe returns the first name that exists.
QString windowsAppNames()
{
    return psList({QStringLiteral("FendralLabs.exe"), QStringLiteral("QFendralApp.exe")});
}

} // namespace

// Inside single quotes the shell expands nothing, so dollar signs, spaces and backslashes stay
// literal. Only a single quote needs care: the string is closed, an escaped quote added and the
// string reopened, so it's becomes 'it'\''s'. An empty text gives '', which is still a valid
// assignment.
QString shQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// PowerShell also expands nothing in a single-quoted string, but it writes an apostrophe by
// doubling it: it's becomes 'it''s'. The shell form from shQuote would not parse here, so the two
// functions are not interchangeable.
QString psQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The interpreter line has to come first, and the assignments must precede the body, which uses
// $LOG and $SRC in its first command. Text is quoted, while the two numbers are written bare.
// APP_NAMES is one string joined by spaces that find_app splits again through an unquoted
// expansion, so an application file name must not contain a space. Lines end in a plain line feed;
// a carriage return would become part of the values.
QString shellUpdateScript(const HandoffParameters& p)
{
    const QStringList lines = {
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("SRC=") + shQuote(p.payloadDir),
        QStringLiteral("DST=") + shQuote(p.installDir),
        QStringLiteral("STATUS=") + shQuote(p.statusFile),
        QStringLiteral("LOG=") + shQuote(p.logFile),
        QStringLiteral("WORK=") + shQuote(p.workDir),
        QStringLiteral("APP_LOCK=") + shQuote(p.appLockFile),
        QStringLiteral("AUTO=") + shQuote(p.autoMode ? QStringLiteral("1") : QStringLiteral("0")),
        QStringLiteral("MAX_WAIT=") + QString::number(p.maxWaitSeconds),
        QStringLiteral("UPDATER_PID=") + QString::number(p.updaterPid),
        QStringLiteral("EXPECT_VER=") + shQuote(p.version),
        QStringLiteral("APP_NAMES=") + shQuote(applicationFileNames().join(QLatin1Char(' '))),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::fromUtf8(kShellBody);
}

namespace {

// The script's own parameter lines, then those both PowerShell scripts share, then its body.
QString powershellScript(const HandoffParameters& p, const QStringList& ownLines, const char* body)
{
    // With 'Continue' a failing cmdlet reports its error and the script goes on. A step whose
    // failure must be caught therefore asks for -ErrorAction Stop inside a try block.
    QStringList lines{QStringLiteral("$ErrorActionPreference = 'Continue'")};
    lines += ownLines;
    // $AUTO is a quoted string because the bodies compare it with '1'. The wait limit and the
    // process id are plain numbers.
    lines += {
        QStringLiteral("$STATUS = ") + psQuote(nativePath(p.statusFile)),
        QStringLiteral("$LOG = ") + psQuote(nativePath(p.logFile)),
        QStringLiteral("$WORK = ") + psQuote(nativePath(p.workDir)),
        QStringLiteral("$APP_LOCK = ") + psQuote(nativePath(p.appLockFile)),
        QStringLiteral("$AUTO = ") + psQuote(p.autoMode ? QStringLiteral("1") : QStringLiteral("0")),
        QStringLiteral("$MAX_WAIT = ") + QString::number(p.maxWaitSeconds),
        QStringLiteral("$UPDATER_PID = ") + QString::number(p.updaterPid),
        QStringLiteral("$EXPECT_VER = ") + psQuote(p.version),
        QStringLiteral("$APP_NAMES = ") + windowsAppNames(),
    };
    // The shared functions read $LOG, $STATUS and the other variables from script scope, so the
    // assignments come first. The body comes last because its commands start running at once and
    // need those functions defined.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::fromUtf8(kPowershellCommon) +
           QString::fromUtf8(body);
}

} // namespace

// $LNK and $LEGACY_LNK exist only in this script, where Update-DesktopShortcut uses them to move
// an old link to the current name. The setup script does not touch shortcuts itself.
QString powershellUpdateScript(const HandoffParameters& p)
{
    return powershellScript(p,
                            {QStringLiteral("$SRC = ") + psQuote(nativePath(p.payloadDir)),
                             QStringLiteral("$DST = ") + psQuote(nativePath(p.installDir)),
                             QStringLiteral("$LNK = ") + psQuote(nativePath(p.desktopLink)),
                             QStringLiteral("$LEGACY_LNK = ") + psQuote(nativePath(p.legacyDesktopLink))},
                            kPowershellUpdateBody);
}

// Here $DST is only the fallback folder for when the registry names none; the installer is not
// told about it. The hash is lower-cased because the body lower-cases the result of Get-FileHash
// before comparing. An empty hash matches no file, so the script would then stop with fail instead
// of running the installer.
QString powershellSetupScript(const HandoffParameters& p)
{
    return powershellScript(p,
                            {QStringLiteral("$SETUP = ") + psQuote(nativePath(p.setupPath)),
                             QStringLiteral("$SHA = ") + psQuote(p.sha256.toLower()),
                             QStringLiteral("$DST = ") + psQuote(nativePath(p.installDir))},
                            kPowershellSetupBody);
}

// Turns script text into the bytes to store for Windows. Windows PowerShell reads a script without
// a byte order mark in the system's ANSI code page, which would garble a path with non-ASCII
// letters, so the UTF-8 mark comes first.
QByteArray windowsScriptBytes(const QString& text)
{
    QByteArray bytes("\xEF\xBB\xBF");
    QString crlf = text;
    // Existing pairs are reduced to a line feed first; otherwise the next step would turn "\r\n"
    // into "\r\r\n". So "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n".
    crlf.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    bytes.append(crlf.toUtf8());
    return bytes;
}

// Writes through QSaveFile, which fills a temporary file and renames it onto the path in commit().
// A failed write therefore leaves no half script there, and a file that was already at the path
// stays as it was.
bool writeScriptFile(const QString& path, const QByteArray& bytes, bool executable)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable) {
        permissions |= QFileDevice::ExeOwner;
    }
    // Set before the first byte is written, so the content is not readable by others while the
    // file is being filled.
    file.setPermissions(permissions);
    // write() returns -1 on an error, which fails this test just as a short count does.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // The permissions are applied again to the final path. If only this step fails, the result is
    // false although the new file is already in place.
    return file.commit() && QFile::setPermissions(path, permissions);
}

// Uses the same "[time] message" form as the scripts' own log functions, so their lines fit
// together in one file. Logging is best effort: if the file can't be opened, the message is
// dropped and the caller isn't told. The file is created when missing, but its folder is not.
void appendUpdateLog(const QString& logFile, const QString& message)
{
    QFile file(logFile);
    if (!file.open(QIODevice::Append | QIODevice::Text)) {
        return;
    }
    // Both values go into one arg() call, which fills the places in a single pass, so a "%1"
    // inside the message stays as it is.
    file.write(QStringLiteral("[%1] %2\n")
                   .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), message)
                   .toUtf8());
}

} // namespace fendral::updater
