// Through the command line and back: passwords reach the archive exactly as
// the dialog gave them, and a tree with nested folders, an empty file and a
// read-only file comes back byte for byte.
#include <gtest/gtest.h>

#include "orvanta/core/extraction.hpp"
#include "orvanta/platform/fs.hpp"
#include "win_workspace.hpp"

namespace orvanta::test::win_e2e {
namespace {

// The archive opens with exactly this password and not with its trimmed form.
void expect_password_is(const fs::path& archive, const std::string& password, const std::string& trimmed) {
    // Both attempts extract into separate subfolders of one temporary folder, so the refused
    // attempt cannot disturb the accepted one.
    TempDir out;
    core::ExtractOptions wrong;
    // The altered form must be refused with the decryption error, which shows the password was not
    // trimmed or re-encoded on its way into the archive.
    wrong.password = core::SecretBytes(trimmed);
    const auto refused = core::extract_archive(archive, out / "wrong", std::move(wrong));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "invalid password or corrupted encrypted data");
    // Only after that refusal is the exact password required to open the archive.
    core::ExtractOptions right;
    right.password = core::SecretBytes(password);
    const auto opened = core::extract_archive(archive, out / "right", std::move(right));
    EXPECT_TRUE(opened) << opened.error().message();
}

// The first case has blanks around it and the second holds non-ASCII UTF-8 bytes. Each comparison
// form must fail to open the archive.
TEST(WinRoundTrip, PasswordsAreKeptAsTyped) {
    const struct {
        std::string password;
        std::string trimmed;
    } cases[] = {
        {"  blanks around  ", "blanks around"},
        {"P\xC3\xA4sswort \xE2\x98\x83 \xE6\x97\xA5\xE6\x9C\xAC", "Passwort"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        Workspace ws;
        ws.make({"report.txt"});
        // The workspace answers the dialog with this password.
        ws.set_answer(typed(c.password));
        const ProgramResult made = ws.run({"compress-encrypt", "@\\report.txt"});
        // Compressing with encryption starts the dialog once, in confirming mode.
        ws.expect_outcome(made, "created encrypted @\\report.orv with 1 entries\n", "", {kConfirming});
        expect_password_is(ws.w() / "report.orv", c.password, c.trimmed);

        // The archive is extracted into a new folder named after it, "@\report". The expected
        // prompts continue the list with this run's asking start after the compress run's
        // confirming one.
        const ProgramResult r = ws.run({"extract-to-folder", "@\\report.orv"});
        ws.expect_outcome(r, "extracted 1 files and 0 directories to @\\report\n", "", {kConfirming, kAsking});
        EXPECT_EQ(read_file(ws.w() / "report" / "report.txt"), e2e::Workspace::content_of("report.txt"));
    }
}

// Each command gets a fresh workspace holding nested folders, an empty folder (the trailing
// slash), an empty file, a read-only file and a CRLF file.
TEST(WinRoundTrip, TreeComesBackWithReadOnlyFlag) {
    for (const std::string command : {"compress", "compress-encrypt"}) {
        SCOPED_TRACE(command);
        Workspace ws;
        ws.make({"tree/nested/deeper/leaf.txt", "tree/empty folder/", "tree/locked.txt", "tree/top.txt"});
        write_file(ws.w() / "tree" / "empty.txt", "");
        // The CRLF content shows that line endings pass through unchanged.
        write_file(ws.w() / "tree" / "top.txt", "top\r\nwith CRLF\r\n");
        ASSERT_TRUE(platform::set_readonly(ws.w() / "tree" / "locked.txt", true));
        ws.set_answer(typed(kPassword));
        const bool encrypted = command == "compress-encrypt";
        // The counts are taken before compressing, so the entry count is files plus directories.
        // For example, 4 files and 4 directories give "with 8 entries".
        const auto counts = e2e::count_tree(ws.w() / "tree");

        const ProgramResult made = ws.run({command, "@\\tree"});
        ws.expect_outcome(made,
                          std::string(encrypted ? "created encrypted" : "created") + " @\\tree.orv with " +
                              std::to_string(counts.files + counts.directories) + " entries\n",
                          "", encrypted ? std::vector<std::string>{kConfirming} : std::vector<std::string>{});
        // "@\tree" is still occupied by the source, so extraction goes to "@\tree (1)". Without
        // encryption, no prompt is expected on either run.
        const ProgramResult r = ws.run({"extract-to-folder", "@\\tree.orv"});
        ws.expect_outcome(r,
                          "extracted " + std::to_string(counts.files) + " files and " +
                              std::to_string(counts.directories) + " directories to @\\tree (1)\n",
                          "", encrypted ? std::vector<std::string>{kConfirming, kAsking} : std::vector<std::string>{});

        e2e::expect_same_tree(ws.w() / "tree", ws.w() / "tree (1)" / "tree");
        // The read-only flag is checked both ways, so a flag that was dropped, or one set on every
        // file, would fail.
        for (const auto& [name, readonly] : {std::pair{"locked.txt", true}, std::pair{"top.txt", false}}) {
            const auto meta = platform::query_metadata(ws.w() / "tree (1)" / "tree" / name);
            ASSERT_TRUE(meta) << name;
            EXPECT_EQ(meta->readonly, readonly) << name;
        }
    }
}

}  // namespace
}  // namespace orvanta::test::win_e2e
