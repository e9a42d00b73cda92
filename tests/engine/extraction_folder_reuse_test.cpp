// Extraction keeps the open folder of one file entry for the next file in the
// same folder. Whatever lies between two such files, the result must be what
// a fresh walk from the destination gives.

#include <gtest/gtest.h>

#include "engine_fixtures.hpp"

namespace orvanta::test {
namespace {

TEST(ExtractionFolderReuse, FilesOfOneFolderAroundOtherEntriesLandWhereTheyBelong) {
    Sandbox box;
    ArchiveBuilder archive;
    archive.add_file("top.txt", "top");
    archive.add_file("top2.txt", "top2");
    archive.add_directory("a");
    archive.add_file("a/1.txt", "one");
    archive.add_directory("a/sub");
    archive.add_file("a/sub/deep.txt", "deep");
    archive.add_file("a/2.txt", "two");  // back in a after a deeper folder
    archive.add_file("b/1.txt", "b-one");  // a folder with no directory entry of its own
    archive.add_file("a/3.txt", "three");
    archive.add_file("top3.txt", "top3");
    auto result = box.extract(archive);
    ASSERT_TRUE(result) << message_of(result);
    EXPECT_EQ(result->files, 8u);
    EXPECT_EQ(result->directories, 2u);
    EXPECT_EQ(snapshot(box.dest()), (std::map<std::string, std::string>{
                                        {"a", "dir"},
                                        {"a/1.txt", "file:one"},
                                        {"a/2.txt", "file:two"},
                                        {"a/3.txt", "file:three"},
                                        {"a/sub", "dir"},
                                        {"a/sub/deep.txt", "file:deep"},
                                        {"b", "dir"},
                                        {"b/1.txt", "file:b-one"},
                                        {"top.txt", "file:top"},
                                        {"top2.txt", "file:top2"},
                                        {"top3.txt", "file:top3"},
                                    }));
    box.expect_contained();
}

}  // namespace
}  // namespace orvanta::test
