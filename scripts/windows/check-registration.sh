#!/usr/bin/env bash
# Static checks of explorer/registration/{register,unregister}.ps1, which cannot
# run here (no PowerShell):
#   - both scripts carry the same registry layout block;
#   - its class identifiers are those of orvanta-explorer (explorer/src/command_kind.cpp),
#     one per command, and every verb names one of the three commands;
#   - register.ps1 writes to the registry only through Write-OwnKey, which refuses
#     any tree outside $OwnKeys, and unregister.ps1 removes every tree of $OwnKeys
#     and writes nothing.
# Prints what it finds wrong and exits 1, or prints one line and exits 0.
set -euo pipefail
cd "$(dirname "$0")/../.."

python3 - explorer/registration/register.ps1 explorer/registration/unregister.ps1 \
  explorer/src/command_kind.cpp <<'PY'
import re
import sys

register_path, unregister_path, source_path = sys.argv[1:4]
register = open(register_path, encoding="utf-8").read()
unregister = open(unregister_path, encoding="utf-8").read()
source = open(source_path, encoding="utf-8").read()
problems = []

def layout(text, name):
    m = re.search(r"^# --- registry layout.*?^# --- end of registry layout ---$", text, re.S | re.M)
    if not m:
        problems.append(f"{name}: no registry layout block")
        return ""
    # The first line names the other script.
    return m.group(0).split("\n", 1)[1]

block = layout(register, register_path)
if block != layout(unregister, unregister_path):
    problems.append("the registry layout blocks of the two scripts differ")

# Class identifiers in the explorer's source, by kind.
names = {"ExtractToFolder": "extract_to_folder_class", "Compress": "compress_class",
         "CompressEncrypt": "compress_encrypt_class"}
def guid_in_source(constant):
    m = re.search(constant + r"\{0x(\w+), 0x(\w+), 0x(\w+), \{([^}]*)\}\}", source)
    if not m:
        return None
    tail = [b.strip()[2:].upper().zfill(2) for b in m.group(4).split(",")]
    return "{%s-%s-%s-%s-%s}" % (m.group(1).upper().zfill(8), m.group(2).upper().zfill(4),
                                  m.group(3).upper().zfill(4), "".join(tail[:2]), "".join(tail[2:]))

commands = dict(re.findall(r"^\s+(\w+)\s+= '(\{[0-9A-F-]{36}\})'$", block, re.M))
if set(commands) != set(names):
    problems.append(f"commands in the layout: {sorted(commands)}, expected {sorted(names)}")
for kind, constant in names.items():
    expected = guid_in_source(constant)
    if expected is None:
        problems.append(f"{source_path}: no {constant}")
    elif commands.get(kind) != expected:
        problems.append(f"{kind}: {commands.get(kind)} in the scripts, {expected} in {source_path}")
if len(set(commands.values())) != len(commands):
    problems.append("two commands share a class identifier")

verbs = dict(re.findall(r"^\s+'([^']+)'\s+= '(\w+)'$", block, re.M))
expected_verbs = {
    r"*\shell\Orvanta.Compress": "Compress", r"*\shell\Orvanta.CompressEncrypt": "CompressEncrypt",
    r"Directory\shell\Orvanta.Compress": "Compress", r"Directory\shell\Orvanta.CompressEncrypt": "CompressEncrypt",
    r"SystemFileAssociations\.orv\shell\Orvanta.ExtractToFolder": "ExtractToFolder",
}
if verbs != expected_verbs:
    problems.append(f"verbs in the layout: {verbs}")
if "$OwnKeys = @($Commands.Values | ForEach-Object { \"CLSID\\$_\" }) + @($Verbs.Keys)" not in block:
    problems.append("$OwnKeys is not every class tree and every verb")

# Registry writes in register.ps1: only inside Write-OwnKey, which checks the tree first.
writes = re.compile(r"CreateSubKey|SetValue|New-Item|Set-Item|New-ItemProperty|HKCU:|HKEY_|Registry::|reg(\.exe)? add",
                    re.I)
m = re.search(r"^function Write-OwnKey\(.*?^\}$", register, re.S | re.M)
if not m:
    problems.append(f"{register_path}: no Write-OwnKey")
else:
    body = m.group(0)
    if "if ($OwnKeys -notcontains $Tree) { throw" not in body.split("\n")[1]:
        problems.append("Write-OwnKey does not refuse trees outside $OwnKeys first")
    if body.count("CreateSubKey(") != 1 or '"$ClassesRoot\\$Tree"' not in body:
        problems.append("Write-OwnKey does not create its key below $ClassesRoot\\$Tree")
    outside = register[: m.start()] + register[m.end():]
    for line in outside.splitlines():
        if writes.search(line) and not line.lstrip().startswith("#"):
            problems.append(f"{register_path}: registry write outside Write-OwnKey: {line.strip()}")

# unregister.ps1: removes each tree of $OwnKeys, writes nothing.
if not re.search(r"foreach \(\$tree in \$OwnKeys\) \{.*?\$path = \"\$ClassesRoot\\\$tree\".*?"
                 r"\$user\.DeleteSubKeyTree\(\$path, \$false\)", unregister, re.S):
    problems.append(f"{unregister_path}: does not remove every tree of $OwnKeys")
for line in unregister.splitlines():
    if re.search(r"CreateSubKey|SetValue|New-Item|Set-Item", line, re.I) and not line.lstrip().startswith("#"):
        problems.append(f"{unregister_path}: writes to the registry: {line.strip()}")

for p in problems:
    print("registration check:", p)
if problems:
    sys.exit(1)
print(f"registration scripts: {len(commands)} classes, {len(verbs)} verbs, layouts identical, "
      "identifiers match the explorer, unregister removes every tree register writes")
PY
