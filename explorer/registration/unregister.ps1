# Removes the Orvanta Explorer commands that register.ps1 wrote for the current
# user, and nothing else. Keys that are already gone are skipped.
#
#   powershell -ExecutionPolicy Bypass -File unregister.ps1
Set-StrictMode -Version 2
$ErrorActionPreference = 'Stop'

# --- registry layout: the same block stands in register.ps1 ---
# Below HKEY_CURRENT_USER. Each command is a COM class of orvanta-explorer.dll and
# one or more context-menu verbs that name it as their command handler: the
# compress commands for every file (*) and folder (Directory), extraction for
# .orv files whatever program they are associated with.
$ClassesRoot = 'Software\Classes'
$Commands = [ordered]@{
    ExtractToFolder = '{D4E8E57B-3951-4B25-BE1F-8A36FABA0612}'
    Compress        = '{93BD5A41-D345-4467-A2B2-865A16FAA0B9}'
    CompressEncrypt = '{B891C305-DEA6-47EF-A701-775F6F2306D3}'
}
$Verbs = [ordered]@{
    '*\shell\Orvanta.Compress'                                  = 'Compress'
    '*\shell\Orvanta.CompressEncrypt'                           = 'CompressEncrypt'
    'Directory\shell\Orvanta.Compress'                          = 'Compress'
    'Directory\shell\Orvanta.CompressEncrypt'                   = 'CompressEncrypt'
    'SystemFileAssociations\.orv\shell\Orvanta.ExtractToFolder' = 'ExtractToFolder'
}
# Every key written lies in one of these trees, below $ClassesRoot.
$OwnKeys = @($Commands.Values | ForEach-Object { "CLSID\$_" }) + @($Verbs.Keys)
# --- end of registry layout ---

$user = [Microsoft.Win32.Registry]::CurrentUser

# Removes the keys above a removed tree that it leaves empty (the "shell" keys,
# ".orv" below SystemFileAssociations), up to but not including the top-level
# keys below $ClassesRoot.
function Remove-EmptyParents([string] $Tree) {
    $parts = $Tree.Split('\')
    for ($n = $parts.Count - 1; $n -ge 2; $n--) {
        $path = "$ClassesRoot\" + ($parts[0..($n - 1)] -join '\')
        $key = $user.OpenSubKey($path)
        if ($null -eq $key) { continue }
        $empty = $key.SubKeyCount -eq 0 -and $key.ValueCount -eq 0
        $key.Close()
        if (-not $empty) { return }
        $user.DeleteSubKey($path, $false)
    }
}

$removed = 0
foreach ($tree in $OwnKeys) {
    $path = "$ClassesRoot\$tree"
    $key = $user.OpenSubKey($path)
    if ($null -eq $key) { continue }
    $key.Close()
    $user.DeleteSubKeyTree($path, $false)
    Remove-EmptyParents $tree
    $removed++
}
Write-Host "Removed $removed of the $($OwnKeys.Count) Orvanta registry trees for $env:USERNAME"
Write-Host 'Restart Explorer if the commands still show.'
