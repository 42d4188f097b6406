$ErrorActionPreference = 'Continue'
$SETUP = 'C:\Users\O''Brien\AppData\Local\Temp\fendral-update-Ab12\FendralLabs-Setup.exe'
$SHA = '9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08'
$DST = 'C:\Program Files\Fendral Labs'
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
