/*
 * Checks the file reader against real files: reading by character, reading by buffer, mixing the
 * two on one record, meeting the end of the file, and failing to open or read. The fixture gives a
 * test its own temporary directory and a live session; the test writes a file there, opens it and
 * compares what comes out with what was written. Sizes around 16384 recur because that is the most
 * one buffer read hands out here.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/entry.h"
#include "core/fatal.h"
#include "core/file.h"
#include "tests/support/outcome.h"

namespace ombrel {
namespace {

class FileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short, so that the reports below show the whole path.
    std::string pattern = "/tmp/ombrel-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // mkdtemp fills in the X's in place, so pattern holds the real directory name only after the
    // call.
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string write(const std::string& name, const std::string& bytes, bool append = false) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc)) << bytes;
    return path;
  }

  std::string dir_;
  Session session_;
};

TEST_F(FileInput, ReadCharHandsOutEveryByteThenEndOfFile) {
  struct Case {
    std::string bytes;
  } cases[] = {{""}, {"a"}, {std::string("\xff\x00\x01", 3)}, {std::string(16384, 'x')}, {std::string(16385, 'y')}};
  // 16384 bytes fill one buffer exactly, while 16385 leave a single byte for a second read.
  for (const auto& c : cases) {
    File f = file_open_read(write("f", c.bytes));
    std::string got;
    for (int ch = file_read_char(f); ch != kEofChar; ch = file_read_char(f)) {
      ASSERT_GE(ch, 0);
      ASSERT_LE(ch, 255);  // 0xff is a byte, not the end of the file
      got.push_back(static_cast<char>(ch));
    }
    EXPECT_EQ(got, c.bytes);
    EXPECT_EQ(file_read_char(f), kEofChar);
  }
}

TEST_F(FileInput, ReadBufferHandsOutWhatOneReadReturns) {
  File f = file_open_read(write("f", std::string(40000, 'z')));
  EXPECT_EQ(file_read_buffer(f).size(), 16384u);
  EXPECT_EQ(file_read_buffer(f).size(), 16384u);
  // The rest after two full buffers: 40000 - 2 * 16384 = 7232.
  EXPECT_EQ(file_read_buffer(f).size(), 7232u);
  EXPECT_EQ(file_read_buffer(f), "");
  EXPECT_EQ(file_read_buffer(f), "");

  File empty = file_open_read(write("e", ""));
  EXPECT_EQ(file_read_buffer(empty), "");
}

TEST_F(FileInput, ReadBufferTakesTheUnreadRestThenReadCharReadsOn) {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  File f = file_open_read(write("f", bytes));
  EXPECT_EQ(file_read_char(f), 'a');
  // One byte of the first 16384 is already taken, so 16383 remain; the next character must then
  // come from a second read, at index 16384.
  EXPECT_EQ(file_read_buffer(f), bytes.substr(1, 16383));
  EXPECT_EQ(file_read_char(f), bytes[16384]);
}

TEST_F(FileInput, EndOfFileIsNotSticky) {
  std::string path = write("f", "a");
  File f = file_open_read(path);
  EXPECT_EQ(file_read_char(f), 'a');
  EXPECT_EQ(file_read_char(f), kEofChar);
  // Appending grows the same file under the open descriptor, so a later read finds the new byte
  // even though the end was already reported.
  write("f", "b", true);
  EXPECT_EQ(file_read_char(f), 'b');
  EXPECT_EQ(file_read_char(f), kEofChar);
}

TEST_F(FileInput, DescriptorIsClosedWithTheRecord) {
  std::string path = write("f", "a");
  int fd;
  {
    File f = file_open_read(path);
    fd = f.fd;
  }
  File again = file_open_read(path);
  // The system gives out the lowest free descriptor number, so getting the same one again shows
  // that leaving the block closed the first.
  EXPECT_EQ(again.fd, fd);
}

TEST_F(FileInput, FailuresEndTheRun) {
  const std::string missing = dir_ + "/missing";
  const std::string quoted_missing = "\"" + missing + "\\0x00\"";
  const std::string quoted_dir = "\"" + dir_ + "\"";
  struct Case {
    std::function<void()> body;
    std::string out;
  } cases[] = {
      // The report shows the zero-terminated copy of the path.
      {[&] { file_open_read(missing); }, testing::fatal_text("open() failed", quoted_missing)},
      {[&] { open(missing, read_only_open_flag, 0); }, testing::fatal_text("open() failed", quoted_missing)},
      // A directory opens but cannot be read: reported once, not retried for ever.
      {[&] {
         File f = file_open_read(dir_);
         file_read_char(f);
       },
       testing::fatal_text("read() failed", quoted_dir)},
      {[&] {
         File f = file_open_read(dir_);
         file_read_buffer(f);
       },
       testing::fatal_text("read() failed", quoted_dir)},
  };
  for (const auto& c : cases) {
    testing::Outcome o = testing::outcome_of([&](Console&) { c.body(); });
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.status, 1);
  }
}

}  // namespace
}  // namespace ombrel
