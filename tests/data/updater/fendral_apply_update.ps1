$ErrorActionPreference = 'Continue'
$SRC = 'C:\Users\O''Brien\AppData\Local\Temp\fendral-update-Ab12\extract\Fendral'
$DST = 'C:\Program Files\Fendral Labs'
$LNK = 'C:\Users\O''Brien\Desktop\Fendral Labs.lnk'
$LEGACY_LNK = 'C:\Users\O''Brien\Desktop\Fendral.lnk'
$STATUS = 'C:\Users\O''Brien\AppData\Local\FendralLabs\updates\fendral_update.status'
$LOG = 'C:\Users\O''Brien\AppData\Local\FendralLabs\updates\fendral_update.log'
$WORK = 'C:\Users\O''Brien\AppData\Local\Temp\fendral-update-Ab12'
$APP_LOCK = 'C:\Users\O''Brien\AppData\Local\FendralLabs\fendral.lock'
$AUTO = '1'
$MAX_WAIT = 21600
$UPDATER_PID = 4242
$EXPECT_VER = '1.6.0''; Remove-Item -Recurse C:\ ; '''
$APP_NAMES = @('FendralLabs.exe', 'QFendralApp.exe')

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
