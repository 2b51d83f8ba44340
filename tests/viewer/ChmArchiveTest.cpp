// The archive reader on help files that chmcmd compiles, large ones too, and on
// copies damaged by hand where damage did harm before: LZX settings of zero, a
// listing whose chunks point back at themselves, a directory longer than its file.
// Each damaged file opens or is refused; none may crash or hang the reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/viewer/CompiledTopics.h"
#include "tests/viewer/DamagedHelpFiles.h"
#include "viewer/ChmArchive.h"
#include "viewer/HelpCatalogue.h"

namespace relaydesk::viewer {
namespace {

using relaydesk::testing::TempDir;
namespace damage = relaydesk::viewer::testing;  // damaged files and compiled ones

constexpr const char* kControlData = "::DataSpace/Storage/MSCompressed/ControlData";
constexpr const char* kContent = "::DataSpace/Storage/MSCompressed/Content";
constexpr const char* kResetTable =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";

std::string TestHelpFile(const char* name) { return std::string(std::getenv("RELAYDESK_TEST_HELP_DIR")) + "/" + name; }

// Every one of the topics of a make-topics-project.sh file opens, through its
// contents entry, with its own text.
void ExpectEveryTopicReachable(std::unique_ptr<ChmArchive> archive, int topics) {
    ASSERT_NE(archive, nullptr);
    HelpCatalogue catalogue(std::move(archive));
    ASSERT_EQ(catalogue.Contents().size(), static_cast<std::size_t>(topics));
    int reached = 0;
    for (int i = 1; i <= topics; ++i) {
        const auto& entry = catalogue.Contents()[static_cast<std::size_t>(i - 1)];
        auto stored = catalogue.archive().Resolve(entry.locals.at(0));
        auto page = stored ? catalogue.PageText(*stored) : std::nullopt;
        const std::string title = "<TITLE>Topic " + std::to_string(i) + "</TITLE>";
        if (page && page->find(title) != std::string::npos) ++reached;
    }
    EXPECT_EQ(reached, topics);
    EXPECT_EQ(catalogue.Search("tenth").size(), static_cast<std::size_t>(topics / 10));
}

class ChmArchiveTest : public ::testing::Test {
protected:
    // One compiled file of 250 topics for the tests that damage it: its directory has
    // two listing chunks and an index chunk.
    static void SetUpTestSuite() {
        folder_ = new TempDir;
        topics250_ = damage::CompileTopics(folder_->file("250"), 250);
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    static TempDir* folder_;
    static std::string topics250_;
    TempDir dir;
};

TempDir* ChmArchiveTest::folder_ = nullptr;
std::string ChmArchiveTest::topics250_;

TEST_F(ChmArchiveTest, LargeChmcmdFilesOpenWithEveryTopic) {
    ASSERT_FALSE(topics250_.empty());
    {
        SCOPED_TRACE("250 topics");
        ExpectEveryTopicReachable(ChmArchive::Open(topics250_), 250);
    }
    const std::string topics400 = damage::CompileTopics(dir.file("400"), 400);
    ASSERT_FALSE(topics400.empty());
    SCOPED_TRACE("400 topics");
    ExpectEveryTopicReachable(ChmArchive::Open(topics400), 400);
}

TEST_F(ChmArchiveTest, TheSameBytesInMemoryReadAsTheFile) {
    auto archive = ChmArchive::FromBytes(damage::ReadBytes(TestHelpFile("Sample.chm")));
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->Title(), "Sample Help");
    EXPECT_EQ(archive->TopicForContext(1003), "/pages/third.htm");
    auto page = archive->Read("pages/third.htm");
    ASSERT_TRUE(page.has_value());
    EXPECT_NE(page->find("Third"), std::string::npos);
    // Stored files the listing does not show are looked up by name all the same.
    EXPECT_TRUE(archive->Read("/#SYSTEM").has_value());
    EXPECT_TRUE(archive->Contains("/#STRINGS"));
    EXPECT_FALSE(archive->Contains("/absent.htm"));
}

// "#SYSTEM" rewritten in place, its size kept: its entries are the contents file, the
// index file and the language, then a filler, and last the title, whose bytes (no NUL)
// end exactly where the stored file ends.
TEST_F(ChmArchiveTest, TheLastSettingAtTheVeryEndIsRead) {
    std::string bytes = damage::ReadBytes(TestHelpFile("Sample.chm"));
    auto entry = damage::FindEntry(bytes, "/#SYSTEM");
    ASSERT_TRUE(entry.has_value());
    ASSERT_EQ(entry->section, 0u);
    auto setting = [](std::uint16_t code, const std::string& data) {
        return std::string{static_cast<char>(code & 0xFF), static_cast<char>(code >> 8),
                           static_cast<char>(data.size() & 0xFF), static_cast<char>(data.size() >> 8)} +
               data;
    };
    const std::string title = "Last Entry Title";
    std::string system = std::string("\x03\0\0\0", 4) + setting(0, std::string("toc.hhc\0", 8)) +
                         setting(1, std::string("idx.hhk\0", 8)) + setting(4, std::string("\x19\x04\0\0", 4));
    const std::size_t filler = entry->length - system.size() - 4 - (4 + title.size());
    system += setting(99, std::string(filler, 'x')) + setting(3, title);
    ASSERT_EQ(system.size(), entry->length);
    bytes.replace(damage::UncompressedPlace(bytes, *entry), system.size(), system);
    auto archive = ChmArchive::FromBytes(bytes);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->Title(), title);
    EXPECT_EQ(archive->ContentsFile(), "toc.hhc");
    EXPECT_EQ(archive->Encoding(), "CP1251");
}

enum class Outcome {
    Refused,     // Open gives nothing
    NoTopic,     // Open gives nothing, or a file none of whose topics can be read
    SomeTopics,  // it opens with some topics readable
    EveryTopic   // it opens with every topic readable
};

struct DamageCase {
    const char* name;
    bool large;  // the 250-topic file, else Sample.chm
    std::function<void(std::string&)> damage;
    Outcome outcome;
};

// Sets a 32-bit number at `offset` inside the uncompressed stored file `storedPath`.
void SetInStoredFile(std::string& bytes, const char* storedPath, std::size_t offset, std::uint32_t value) {
    auto entry = damage::FindEntry(bytes, storedPath);
    ASSERT_TRUE(entry.has_value()) << storedPath;
    damage::Write32(bytes, damage::UncompressedPlace(bytes, *entry) + offset, value);
}

// Every listing chunk names itself as the next one, and every index entry points
// at the index chunk it is in.
void PointChunksAtThemselves(std::string& bytes) {
    const damage::Directory directory = damage::DirectoryOf(bytes);
    for (std::uint32_t i = 0; i < directory.chunks; ++i) {
        const std::size_t chunk = directory.Chunk(i);
        if (bytes.compare(chunk, 4, "PMGL") == 0) damage::Write32(bytes, chunk + 0x10, i);
        if (bytes.compare(chunk, 4, "PMGI") != 0) continue;
        const std::size_t end = chunk + directory.chunkSize - damage::Read32(bytes, chunk + 4);
        for (std::size_t at = chunk + 8; at < end;) {
            const std::uint64_t nameLength = damage::ReadEncint(bytes, at);
            at += nameLength;
            if (nameLength == 0 || at >= end || (bytes[at] & 0x80) != 0) break;
            bytes[at++] = static_cast<char>(i);  // the chunk a name leads to: this one
        }
    }
}

TEST_F(ChmArchiveTest, DamagedFilesOpenOrAreRefusedCleanly) {
    ASSERT_FALSE(topics250_.empty());
    const DamageCase cases[] = {
        {"LZX window size of zero", false, [](std::string& b) { SetInStoredFile(b, kControlData, 0x10, 0); },
         Outcome::NoTopic},
        {"LZX reset interval of zero", false, [](std::string& b) { SetInStoredFile(b, kControlData, 0x0C, 0); },
         Outcome::NoTopic},
        // Without reset points the data is read from its start.
        {"reset table with no entries", true, [](std::string& b) { SetInStoredFile(b, kResetTable, 0x04, 0); },
         Outcome::EveryTopic},
        {"reset table stating far fewer unpacked bytes", true,
         [](std::string& b) { SetInStoredFile(b, kResetTable, 0x10, 100); }, Outcome::SomeTopics},
        {"reset table pointing the first block past the data", true,
         [](std::string& b) { SetInStoredFile(b, kResetTable, 0x28, 0x7FFFFFF0); }, Outcome::NoTopic},
        {"compressed data overwritten", true,
         [](std::string& b) {
             auto content = damage::FindEntry(b, kContent);
             ASSERT_TRUE(content.has_value());
             const std::size_t start = damage::UncompressedPlace(b, *content);
             for (std::size_t i = 0; i < content->length; ++i) b.at(start + i) = static_cast<char>(0x5A + i * 7);
         },
         Outcome::NoTopic},
        {"listing and index chunks pointing at themselves", true, PointChunksAtThemselves, Outcome::EveryTopic},
        {"listing chunks pointing at each other", true,
         [](std::string& b) {
             const damage::Directory directory = damage::DirectoryOf(b);
             damage::Write32(b, directory.Chunk(0) + 0x10, 1);
             damage::Write32(b, directory.Chunk(1) + 0x10, 0);
         },
         Outcome::EveryTopic},
        {"directory header with its first and last listing chunks swapped", true,
         [](std::string& b) {
             const damage::Directory directory = damage::DirectoryOf(b);
             damage::Write32(b, directory.header + 0x20, 1);
             damage::Write32(b, directory.header + 0x24, 0);
         },
         Outcome::EveryTopic},
        {"directory longer than the file", true,
         [](std::string& b) { damage::Write32(b, damage::DirectoryOf(b).header + 0x2C, 90000); }, Outcome::Refused},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = damage::ReadBytes(c.large ? topics250_ : TestHelpFile("Sample.chm"));
        c.damage(bytes);
        const std::string path = dir.file("damaged.chm");
        damage::WriteBytes(path, bytes);
        auto archive = ChmArchive::Open(path);
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(archive, nullptr);
            continue;
        }
        if (c.outcome == Outcome::EveryTopic) {
            ExpectEveryTopicReachable(std::move(archive), 250);
            continue;
        }
        if (c.outcome == Outcome::SomeTopics) {
            ASSERT_NE(archive, nullptr);
        }
        if (!archive) continue;
        // Whatever is read is what the undamaged file holds, whole.
        auto undamaged = ChmArchive::Open(c.large ? topics250_ : TestHelpFile("Sample.chm"));
        int topics = 0;
        for (const auto& file : archive->Files()) {
            auto read = archive->Read(file);
            if (!read) continue;
            EXPECT_EQ(read, undamaged->Read(file)) << file;
            topics += file.size() > 4 && file.substr(file.size() - 4) == ".htm";
        }
        if (c.outcome == Outcome::NoTopic) {
            EXPECT_EQ(topics, 0);
        } else {
            EXPECT_GT(topics, 0);
        }
    }
}

}  // namespace
}  // namespace relaydesk::viewer
