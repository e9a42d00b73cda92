# Registers the Orvanta Explorer commands for the current user; no administrator
# rights are needed. orvanta-explorer.dll, orvanta-shell.exe and orvanta.ico must
# lie in the folder of this script. Run it again after moving that folder;
# unregister.ps1 removes everything it writes.
#
#   powershell -ExecutionPolicy Bypass -File register.ps1
Set-StrictMode -Version 2
$ErrorActionPreference = 'Stop'

# --- registry layout: the same block stands in unregister.ps1 ---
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

$Titles = @{
    ExtractToFolder = 'Orvanta: Extract to folder'
    Compress        = 'Orvanta: Compress to .orv'
    CompressEncrypt = 'Orvanta: Compress and encrypt to .orv'
}

# Creates (or opens) the key $Subkey below the own tree $Tree and sets string values.
function Write-OwnKey([string] $Tree, [string] $Subkey, [hashtable] $Values) {
    if ($OwnKeys -notcontains $Tree) { throw "not one of the registered trees: $Tree" }
    $path = "$ClassesRoot\$Tree"
    if ($Subkey) { $path = "$path\$Subkey" }
    $key = [Microsoft.Win32.Registry]::CurrentUser.CreateSubKey($path)
    try {
        foreach ($name in $Values.Keys) {
            $key.SetValue($name, $Values[$name], [Microsoft.Win32.RegistryValueKind]::String)
        }
    } finally {
        $key.Close()
    }
}

$folder = $PSScriptRoot
$dll = Join-Path $folder 'orvanta-explorer.dll'
if (-not (Test-Path -LiteralPath $dll -PathType Leaf)) { throw "orvanta-explorer.dll is not in $folder" }
foreach ($companion in 'orvanta-shell.exe', 'orvanta.ico') {
    if (-not (Test-Path -LiteralPath (Join-Path $folder $companion) -PathType Leaf)) {
        Write-Warning "$companion is not in $folder; the commands will not work as they should"
    }
}
$dll = (Resolve-Path -LiteralPath $dll).ProviderPath

foreach ($kind in $Commands.Keys) {
    $tree = "CLSID\$($Commands[$kind])"
    Write-OwnKey $tree '' @{ '' = $Titles[$kind] }
    # The objects may be called from any thread and apartment.
    Write-OwnKey $tree 'InprocServer32' @{ '' = $dll; 'ThreadingModel' = 'Both' }
}
foreach ($verb in $Verbs.Keys) {
    Write-OwnKey $verb '' @{
        'ExplorerCommandHandler' = $Commands[$Verbs[$verb]]
        # Every selected item goes to one command, however many there are.
        'MultiSelectModel'       = 'Player'
        'NeverDefault'           = ''
    }
}
Write-Host "Registered the Orvanta commands for $env:USERNAME with $dll"
Write-Host 'If they do not show yet, restart Explorer or sign out and in again.'
