// Where extraction writes: hostile paths, links planted in the destination,
// objects already standing at a final name, temporary names.
#include <gtest/gtest.h>

#include <functional>

#include "engine_fixtures.hpp"
#include "orvanta/platform/fault_injection.hpp"
#include "orvanta/platform/fs.hpp"
#include "orvanta/platform/system.hpp"
#include "orvanta/platform/text.hpp"

namespace orvanta::test {
namespace {

// Two renderings of a path from the platform layer: the quoted form is what "output path already
// exists" messages carry, the display text what "unsafe archive path" and temporary-file messages
// carry.
std::string quoted(const fs::path& p) { return platform::quoted_form(p); }
std::string display(const fs::path& p) { return platform::display_text(p); }

// The temporary name expected for one attempt: a dot, the entry name, ".orvanta-", this process's
// id, the attempt number and ".tmp". For "a.txt" with process id 4242 and attempt 1, that is
// ".a.txt.orvanta-4242-1.tmp".
std::string temp_name_for(std::string_view name, unsigned attempt) {
    return "." + std::string(name) + ".orvanta-" + std::to_string(platform::current_process_id()) + "-" +
           std::to_string(attempt) + ".tmp";
}

// With no entries the summary counts zero files and zero directories, yet the destination folder
// is still made.
TEST(ExtractionTargets, EmptyArchiveCreatesOnlyTheDestination) {
    Sandbox box;
    const auto result = box.extract(ArchiveBuilder());
    ASSERT_TRUE(result) << message_of(result);
    EXPECT_EQ(*result, (core::ExtractSummary{0, 0}));
    EXPECT_TRUE(fs::is_directory(box.dest()));
    EXPECT_TRUE(fs::is_empty(box.dest()));
    box.expect_contained();
}

// The destination x/y does not exist beforehand; both levels must be made before a.txt can land in
// them.
TEST(ExtractionTargets, DestinationFoldersAreCreatedRecursively) {
    Sandbox box;
    ArchiveBuilder builder;
    builder.add_file("a.txt", "A");
    builder.write(box.archive());
    const fs::path deep = box.dest() / "x" / "y";
    const auto result = core::extract_archive(box.archive(), deep, {});
    ASSERT_TRUE(result) << message_of(result);
    EXPECT_EQ(read_file(deep / "a.txt"), "A");
}

// The destination comes first, the archive after it.
TEST(ExtractionTargets, MissingArchiveIsIo) {
    // Nothing was written to the archive path, so opening the archive fails, but only after the
    // destination has been made.
    Sandbox box;
    const auto result = box.extract_written();
    ASSERT_FALSE(result);
    // The expected text is built through IoError from the error code, not spelled out, so it
    // follows the platform's own wording.
    const auto not_found = platform::IoError::from_os(platform::fault::os_code_for(ENOENT));
    EXPECT_EQ(result.error().message(), "I/O error: " + not_found.message());
    EXPECT_TRUE(fs::is_directory(box.dest()));
    box.expect_contained();
}

// Paths the reader refuses: nothing below the destination is created.
TEST(ExtractionTargets, TraversalPathsAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string path;
        std::string payload;
    };
    // The payload is the part the message names: "a/../../evil.txt" reports only "..",
    // "/etc/evil.txt" the whole path, and "a//evil.txt" and "" an empty part.
    const Case cases[] = {
        {"../evil.txt", ".."},      {"a/../../evil.txt", ".."}, {"/etc/evil.txt", "/etc/evil.txt"},
        {"..\\evil.txt", "..\\evil.txt"}, {"C:evil.txt", "C:evil.txt"}, {"a//evil.txt", ""},
        {"./evil.txt", "."},        {"", ""},
    };
    for (const Case& c : cases) {
        Sandbox box;
        ArchiveBuilder builder;
        // A harmless entry comes first, so an empty destination shows the whole manifest was
        // checked before any file was written.
        builder.add_file("fine.txt", "ok");
        builder.add_file(c.path, "evil");
        const auto result = box.extract(builder);
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error().kind(), ErrorKind::UnsafePath) << c.path;
        EXPECT_EQ(result.error().message(), "unsafe archive path `" + c.payload + "`") << c.path;
        EXPECT_TRUE(fs::is_empty(box.dest())) << c.path;
        box.expect_contained();
    }
}

// Links standing in the destination are never written through.
TEST(ExtractionTargets, LinksInTheDestinationAreRefused) {
    // Each case plants links in the destination, fills the archive, and says which path the
    // refusal must name.
    struct Case {
        const char* name;
        std::function<void(Sandbox&)> plant;
        std::function<void(ArchiveBuilder&)> entries;
        std::function<fs::path(const Sandbox&)> named;  // the path the error names
    };
    const Case cases[] = {
        {"folder link on the way to a file",
         [](Sandbox& b) { fs::create_directory_symlink(b.outside(), b.dest() / "sub"); },
         [](ArchiveBuilder& a) { a.add_file("sub/file.txt", "evil"); },
         [](const Sandbox& b) { return b.dest() / "sub"; }},
        {"folder link as a directory entry",
         [](Sandbox& b) { fs::create_directory_symlink(b.outside(), b.dest() / "sub"); },
         [](ArchiveBuilder& a) { a.add_directory("sub/inner"); },
         [](const Sandbox& b) { return b.dest() / "sub"; }},
        {"dangling link at the file",
         [](Sandbox& b) { fs::create_symlink(b.root() / "nowhere.txt", b.dest() / "file.txt"); },
         [](ArchiveBuilder& a) { a.add_file("file.txt", "evil"); },
         [](const Sandbox& b) { return b.dest() / "file.txt"; }},
        {"link to an outside file at the file",
         [](Sandbox& b) { fs::create_symlink(b.outside() / "sentinel.txt", b.dest() / "file.txt"); },
         [](ArchiveBuilder& a) { a.add_file("file.txt", "evil"); },
         [](const Sandbox& b) { return b.dest() / "file.txt"; }},
        {"deeper folder link",
         [](Sandbox& b) {
             fs::create_directory(b.dest() / "a");
             fs::create_directory_symlink(b.outside() / "inner", b.dest() / "a" / "b");
         },
         [](ArchiveBuilder& a) {
             a.add_directory("a");
             a.add_file("a/b/c.txt", "evil");
         },
         [](const Sandbox& b) { return b.dest() / "a" / "b"; }},
    };
    // Overwrite on or off, a link is never written through.
    for (const bool overwrite : {false, true}) {
        for (const Case& c : cases) {
            Sandbox box;
            // The destination is made here so the planted links have a place to stand.
            fs::create_directory(box.dest());
            c.plant(box);
            ArchiveBuilder builder;
            c.entries(builder);
            const auto result = box.extract(builder, overwrite);
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().message(), "unsafe archive path `" + display(c.named(box)) + "`") << c.name;
            box.expect_contained();
            // The dangling link points at nowhere.txt; had it been followed, that file would now
            // exist.
            EXPECT_FALSE(fs::exists(box.root() / "nowhere.txt")) << c.name;
        }
    }
}

// Two destinations that are not real folders: a link to the outside folder is refused as unsafe,
// and a plain file makes the folder's creation fail.
TEST(ExtractionTargets, DestinationMustBeARealDirectory) {
    Sandbox box;
    ArchiveBuilder builder;
    builder.add_file("a.txt", "A");
    builder.write(box.archive());

    fs::create_directory_symlink(box.outside(), box.root() / "linked");
    auto result = core::extract_archive(box.archive(), box.root() / "linked", {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "unsafe archive path `" + display(box.root() / "linked") + "`");

    write_file(box.root() / "plain", "x");
    result = core::extract_archive(box.archive(), box.root() / "plain", {});
    ASSERT_FALSE(result);
    // Creating it fails already: a file stands there.
    EXPECT_EQ(result.error().message(), "I/O error: File exists (os error 17)");

    // Neither attempt touched the outside folder: the sentinel is unchanged and no a.txt leaked
    // there.
    EXPECT_EQ(read_file(box.outside() / "sentinel.txt"), "must stay as it is");
    EXPECT_FALSE(fs::exists(box.outside() / "a.txt"));
}

TEST(ExtractionTargets, ObjectsAtTheFinalName) {
    struct Case {
        const char* name;
        bool overwrite;
        bool directory_there;
        bool readonly_there;
        bool entry_readonly;
        bool expect_replaced;
    };
    // A directory at the final name is never replaced, even with overwrite on; a file is replaced
    // only with overwrite on, read-only or not.
    const Case cases[] = {
        {"file, overwrite off", false, false, false, false, false},
        {"read-only file, overwrite off", false, false, true, false, false},
        {"directory, overwrite off", false, true, false, false, false},
        {"directory, overwrite on", true, true, false, false, false},
        {"file, overwrite on", true, false, false, false, true},
        {"read-only file, overwrite on, writable entry", true, false, true, false, true},
        {"read-only file, overwrite on, read-only entry", true, false, true, true, true},
    };
    for (const Case& c : cases) {
        Sandbox box;
        fs::create_directory(box.dest());
        const fs::path target = box.dest() / "a.txt";
        if (c.directory_there) {
            fs::create_directory(target);
            write_file(target / "kept.txt", "kept");
        } else {
            write_file(target, "old content");
            if (c.readonly_there) {
                ASSERT_TRUE(platform::set_readonly(target, true));
            }
        }
        ArchiveBuilder builder;
        builder.add_file("a.txt", "new content").readonly = c.entry_readonly;
        const auto result = box.extract(builder, c.overwrite);
        box.expect_contained();
        // On refusal the old object stays as it was, including a directory's contents.
        if (!c.expect_replaced) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().message(), "output path already exists: " + quoted(target)) << c.name;
            if (c.directory_there) {
                EXPECT_EQ(read_file(target / "kept.txt"), "kept") << c.name;
            } else {
                EXPECT_EQ(read_file(target), "old content") << c.name;
            }
            continue;
        }
        ASSERT_TRUE(result) << c.name << ": " << message_of(result);
        EXPECT_EQ(read_file(target), "new content") << c.name;
        auto meta = platform::query_metadata(target);
        ASSERT_TRUE(meta);
        // After a replacement the read-only flag follows the entry, not the file that stood there
        // before.
        EXPECT_EQ(meta->readonly, c.entry_readonly) << c.name;
    }
}

// The earlier entry "a" is a file, so when "a/b.txt" needs a folder named "a", the existing file
// is reported as standing in the way.
TEST(ExtractionTargets, AFileOnTheWayToAnotherEntry) {
    Sandbox box;
    ArchiveBuilder builder;
    builder.add_file("a", "plain file");
    builder.add_file("a/b.txt", "below a file");
    const auto result = box.extract(builder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "output path already exists: " + quoted(box.dest() / "a"));
    EXPECT_EQ(read_file(box.dest() / "a"), "plain file");
    box.expect_contained();
}

// Attempt 0 is taken by a plain file and attempt 1 by a link to the outside sentinel.
TEST(ExtractionTargets, TakenTemporaryNamesAreSteppedOver) {
    Sandbox box;
    fs::create_directory(box.dest());
    const fs::path first = box.dest() / temp_name_for("a.txt", 0);
    write_file(first, "someone else's");
    // A link at the next name is also a taken name, and is not followed.
    fs::create_symlink(box.outside() / "sentinel.txt", box.dest() / temp_name_for("a.txt", 1));
    ArchiveBuilder builder;
    builder.add_file("a.txt", "extracted");
    const auto result = box.extract(builder);
    ASSERT_TRUE(result) << message_of(result);
    EXPECT_EQ(read_file(box.dest() / "a.txt"), "extracted");
    EXPECT_EQ(read_file(first), "someone else's");
    EXPECT_TRUE(fs::is_symlink(box.dest() / temp_name_for("a.txt", 1)));
    // No temporary is left at the next name either once the file has moved to its final name.
    EXPECT_FALSE(fs::exists(box.dest() / temp_name_for("a.txt", 2)));
    // The link at attempt 1 was not written through.
    EXPECT_EQ(read_file(box.outside() / "sentinel.txt"), "must stay as it is");
}

// Every temporary name from attempt 0 to 999 is taken, so creating the temporary file fails and
// the error is reported as an invalid archive.
TEST(ExtractionTargets, AllTemporaryNamesTaken) {
    Sandbox box;
    fs::create_directories(box.dest() / "d");
    // 1000 names, the most attempts this test expects the extraction to make.
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        write_file(box.dest() / "d" / temp_name_for("a.txt", attempt), "");
    }
    ArchiveBuilder builder;
    builder.add_file("d/a.txt", "x");
    const auto result = box.extract(builder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "archive is invalid: could not create temporary file for " + display(box.dest() / "d" / "a.txt"));
    EXPECT_FALSE(fs::exists(box.dest() / "d" / "a.txt"));
    // Exactly the 1000 planted files remain, so the failed attempt left nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(box.dest() / "d"), fs::directory_iterator()), 1000);
}

// A 250-character name is a valid entry, but its temporary name adds at least a dot and
// ".orvanta-", ten characters, reaching 260 before the id and attempt, past the 255-byte limit of
// a name on common file systems.
TEST(ExtractionTargets, OverlongFileNameIsIo) {
    Sandbox box;
    const std::string name(250, 'n');
    ArchiveBuilder builder;
    builder.add_file("first.txt", "1");
    builder.add_file(name, "too long once the temporary name is added");
    const auto result = box.extract(builder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "I/O error: File name too long (os error 36)");
    EXPECT_FALSE(fs::exists(box.dest() / name));
    // The file extracted before the failure stays in place.
    EXPECT_EQ(read_file(box.dest() / "first.txt"), "1");
    box.expect_contained();
}

// Another process puts a file at the final name after the last check: the
// move refuses to replace it (simulated by the move reporting the name taken).
TEST(ExtractionTargets, NameTakenAtTheMomentOfTheMove) {
    Sandbox box;
    ArchiveBuilder builder;
    builder.add_file("a.txt", "x");
    builder.write(box.archive());
    // A fault is armed on rename so the move reports EEXIST, as if another process had put a file
    // at the name.
    platform::fault::arm(platform::fault::Operation::Rename, 1, EEXIST);
    const auto result = box.extract_written();
    // The fault is disarmed before any assertion, since a failing ASSERT returns at once and would
    // leave it armed for later tests.
    platform::fault::disarm_all();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "output path already exists: " + quoted(box.dest() / "a.txt"));
    // An empty destination shows that the temporary file was removed after the refused move.
    EXPECT_TRUE(fs::is_empty(box.dest()));
    box.expect_contained();
}

}  // namespace
}  // namespace orvanta::test
