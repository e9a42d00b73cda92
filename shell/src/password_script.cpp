// The PowerShell script behind the password dialog. It travels as one
// command-line argument, so it holds no double quote and no backslash: the
// Windows quoting rules then pass it through unchanged, line feeds included.
// Strings are single-quoted PowerShell literals for the same reason.
#include <string_view>

#include "orvanta/shell/password_prompt.hpp"

namespace orvanta::shell {

// Appears once in the template, as the condition of the confirmation branch, and is replaced with
// "$true" or "$false".
const std::string_view kConfirmPlaceholder = "__ORVANTA_CONFIRM__";

// Output encoding is UTF-8 without a byte order mark. Read-OrvantaPassword exits 2 for anything
// but OK. In confirmation mode the two entries are compared case-sensitively (-cne), and a
// mismatch shows a message box and exits 3. The password is written with Write, adding no line
// end, so the caller gets exactly what was typed.
const std::string_view kPasswordScriptTemplate = R"PS([Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false
Add-Type -AssemblyName System.Windows.Forms
Add-Type -AssemblyName System.Drawing

function Read-OrvantaPassword {
    param([string]$Message)

    $form = New-Object System.Windows.Forms.Form
    $form.Text = 'Orvanta'
    $form.StartPosition = [System.Windows.Forms.FormStartPosition]::CenterScreen
    $form.FormBorderStyle = [System.Windows.Forms.FormBorderStyle]::FixedDialog
    $form.MinimizeBox = $false
    $form.MaximizeBox = $false
    $form.ClientSize = New-Object System.Drawing.Size(420, 130)
    $form.TopMost = $true

    $label = New-Object System.Windows.Forms.Label
    $label.Text = $Message
    $label.AutoSize = $true
    $label.Location = New-Object System.Drawing.Point(12, 15)
    $form.Controls.Add($label)

    $box = New-Object System.Windows.Forms.TextBox
    $box.Location = New-Object System.Drawing.Point(15, 45)
    $box.Size = New-Object System.Drawing.Size(390, 24)
    $box.UseSystemPasswordChar = $true
    $form.Controls.Add($box)

    $ok = New-Object System.Windows.Forms.Button
    $ok.Text = 'OK'
    $ok.Location = New-Object System.Drawing.Point(245, 88)
    $ok.DialogResult = [System.Windows.Forms.DialogResult]::OK
    $form.AcceptButton = $ok
    $form.Controls.Add($ok)

    $cancel = New-Object System.Windows.Forms.Button
    $cancel.Text = 'Cancel'
    $cancel.Location = New-Object System.Drawing.Point(330, 88)
    $cancel.DialogResult = [System.Windows.Forms.DialogResult]::Cancel
    $form.CancelButton = $cancel
    $form.Controls.Add($cancel)

    $form.Add_Shown({ [void]$box.Focus() })
    $result = $form.ShowDialog()
    if ($result -ne [System.Windows.Forms.DialogResult]::OK) {
        exit 2
    }
    return $box.Text
}

$password = Read-OrvantaPassword 'Password:'
if (__ORVANTA_CONFIRM__) {
    $confirmation = Read-OrvantaPassword 'Confirm password:'
    if ($password -cne $confirmation) {
        [void][System.Windows.Forms.MessageBox]::Show('Passwords do not match.', 'Orvanta')
        exit 3
    }
}
[Console]::Out.Write($password)
exit 0
)PS";

// One find and one replace fill the template, since it holds the placeholder once.
std::string password_script(bool confirm) {
    std::string script(kPasswordScriptTemplate);
    const auto at = script.find(kConfirmPlaceholder);
    script.replace(at, kConfirmPlaceholder.size(), confirm ? "$true" : "$false");
    return script;
}

std::vector<std::string> password_prompt_arguments(std::string_view script) {
    // -Sta gives Windows Forms the single-threaded apartment its dialogs need. -NoProfile skips
    // profile scripts, "-WindowStyle Hidden" hides the console window, and "-ExecutionPolicy
    // Bypass" keeps the policy from blocking the script. -Command takes the script as its last
    // argument.
    return {"-NoProfile", "-Sta", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass", "-Command", std::string(script)};
}

}  // namespace orvanta::shell
