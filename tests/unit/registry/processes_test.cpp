// Several processes and threads on one database, and a writer killed while writing.
#include <sqlite3.h>

#include <deque>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "registry_fixture.h"

namespace zyn::reg::test {
namespace {

// The arguments that run the child program's command on dir.
std::vector<std::string> child_args(const std::filesystem::path& dir, const std::string& command,
                                    const std::vector<std::string>& rest) {
  // The child program gets the command, then the state directory, then the command's own
  // arguments.
  std::vector<std::string> args{REGISTRY_TEST_CHILD, command, dir.string()};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

// Sixteen consecutive numbers share a key, so n = 35 for tag A is value V35 under
// SYSTEM\Flood\A\Key2. The path is ASCII, widened one unit at a time.
std::u16string flood_key(const std::string& tag, unsigned long n) {
  const auto path = "SYSTEM\\Flood\\" + tag + "\\Key" + std::to_string(n / 16);
  return {path.begin(), path.end()};
}

std::u16string flood_value(unsigned long n) {
  const auto name = "V" + std::to_string(n);
  return {name.begin(), name.end()};
}

// Every value the flood command reported for tag, read through db.
void expect_flood_values(Database& db, const std::string& tag, const std::set<unsigned long>& written) {
  for (const auto n : written) {
    Key key;
    ASSERT_EQ(db.open_machine_key(flood_key(tag, n), key), win::kSuccess) << tag << " " << n;
    // Each reported n must read back as the number n.
    Bytes buffer(4);
    ValueInfo info;
    ASSERT_EQ(db.query_machine_value(key, flood_value(n), buffer, info), win::kSuccess) << tag << " " << n;
    EXPECT_EQ(number_from_data(buffer), n);
  }
}

std::string integrity_check(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
    result.clear();
    while (sqlite3_step(statement) == SQLITE_ROW) result += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

// A child sets BoardID to 0x2A, which this process reads as 42 under another case. Then a child
// reads back, printed in decimal on one line, a value this process set.
TEST_F(RegistryTest, AValueWrittenByOneProcessIsReadByAnother) {
  ChildProcess writer(child_args(dir_, "set", {"\\REGISTRY\\MACHINE\\SYSTEM\\Shared", "BoardID", "0x2A"}));
  ASSERT_TRUE(writer.started());
  ASSERT_EQ(writer.exit_code(), 0);
  // This process had the database open all along.
  Key key;
  ASSERT_EQ(db_->open_key(u"\\REGISTRY\\MACHINE\\SYSTEM\\Shared", Disposition::kOpenExisting, key), nt::kSuccess);
  EXPECT_EQ(read(key, u"boardid").data, number_data(42));

  ASSERT_EQ(db_->set_value(key, u"SlotNumber", kNumber, number_data(7)), nt::kSuccess);
  ChildProcess reader(child_args(dir_, "get", {"SYSTEM\\SHARED", "SlotNumber"}));
  ASSERT_TRUE(reader.started());
  EXPECT_EQ(reader.line(), "7");
  EXPECT_EQ(reader.exit_code(), 0);
}

// A reader keeps what it read while its version stays: the version moves
// with every commit of another connection (another process's here), and only
// then.
TEST_F(RegistryTest, TheDataVersionMovesWhenAnotherConnectionCommits) {
  Key key = create(u"\\REGISTRY\\MACHINE\\SYSTEM\\Versioned");
  ASSERT_EQ(db_->set_value(key, u"Mine", kNumber, number_data(1)), nt::kSuccess);
  // This is taken right after this connection's own write, as the baseline for every later check.
  const std::optional<std::int64_t> first = db_->data_version();
  ASSERT_TRUE(first.has_value());
  read(key, u"Mine");
  ASSERT_EQ(db_->set_value(key, u"Mine", kNumber, number_data(2)), nt::kSuccess);
  EXPECT_EQ(db_->data_version(), first) << "its own reads and writes";

  ChildProcess reader(child_args(dir_, "get", {"SYSTEM\\VERSIONED", "Mine"}));
  ASSERT_TRUE(reader.started());
  ASSERT_EQ(reader.exit_code(), 0);
  EXPECT_EQ(db_->data_version(), first) << "another process's reads";

  ChildProcess writer(child_args(dir_, "set", {"\\REGISTRY\\MACHINE\\SYSTEM\\Versioned", "Theirs", "0x2A"}));
  ASSERT_TRUE(writer.started());
  ASSERT_EQ(writer.exit_code(), 0);
  const std::optional<std::int64_t> after = db_->data_version();
  EXPECT_NE(after, first) << "another process's commit";
  EXPECT_EQ(db_->data_version(), after);
}

TEST_F(RegistryTest, SeveralProcessesWriteAtOnce) {
  constexpr unsigned long kCount = 120;
  const std::vector<std::string> tags{"A", "B", "C"};
  // A deque is used because ChildProcess can be neither copied nor moved, so the children must be
  // built in place and never relocated.
  std::deque<ChildProcess> writers;
  for (const auto& tag : tags) writers.emplace_back(child_args(dir_, "flood", {tag, std::to_string(kCount)}));
  // This process writes to keys the others are creating at the same time.
  for (unsigned long n = 0; n < kCount; ++n) {
    Key key;
    ASSERT_EQ(db_->open_key(u"\\REGISTRY\\MACHINE\\" + flood_key("A", n), Disposition::kOpenOrCreate, key),
              nt::kSuccess);
    // These values are named ParentV<n>, so they sit beside the child's V<n> in the same keys
    // without replacing them.
    ASSERT_EQ(db_->set_value(key, u"Parent" + flood_value(n), kNumber, number_data(static_cast<std::uint32_t>(n))),
              nt::kSuccess);
  }
  std::set<unsigned long> all;
  for (unsigned long n = 0; n < kCount; ++n) all.insert(n);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    ASSERT_TRUE(writers[i].started());
    std::set<unsigned long> reported;
    while (auto line = writers[i].line()) reported.insert(std::stoul(*line));
    EXPECT_EQ(writers[i].exit_code(), 0) << tags[i];
    EXPECT_EQ(reported, all) << tags[i];
    expect_flood_values(*db_, tags[i], reported);
  }
  Key key;
  ASSERT_EQ(db_->open_machine_key(flood_key("A", 0), key), win::kSuccess);
  std::vector<Value> values;
  ASSERT_EQ(db_->values(key, values), nt::kSuccess);
  EXPECT_EQ(values.size(), 32u);  // 16 from the child, 16 from this process
}

// Four children start on an empty directory at once. Each must succeed, and the single database
// they leave must hold all four tag keys.
TEST_F(RegistryTest, ProcessesStartingTogetherCreateOneDatabase) {
  const auto fresh = dir_ / "fresh";
  std::filesystem::create_directory(fresh);
  const std::vector<std::string> tags{"P", "Q", "R", "S"};
  std::deque<ChildProcess> writers;
  for (const auto& tag : tags) writers.emplace_back(child_args(fresh, "flood", {tag, "10"}));
  for (auto& writer : writers) {
    ASSERT_TRUE(writer.started());
    // Drains the output so the child can finish.
    while (writer.line()) {
    }
    EXPECT_EQ(writer.exit_code(), 0);
  }
  Database db(fresh);
  Key flood;
  ASSERT_EQ(db.open_machine_key(u"SYSTEM\\Flood", flood), win::kSuccess);
  std::vector<std::u16string> names;
  ASSERT_EQ(db.subkeys(flood, names), nt::kSuccess);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"P", u"Q", u"R", u"S"}));
}

TEST_F(RegistryTest, AWriterKilledWhileWritingLosesNoAcknowledgedWrite) {
  constexpr std::size_t kAcknowledgedBeforeKill = 300;
  // With a count of 0, the test needs the child to still be writing after 300 acknowledgements, so
  // the kill lands in the middle of writing.
  ChildProcess writer(child_args(dir_, "flood", {"Killed", "0"}));
  ASSERT_TRUE(writer.started());
  std::set<unsigned long> acknowledged;
  while (acknowledged.size() < kAcknowledgedBeforeKill) {
    auto line = writer.line();
    ASSERT_TRUE(line.has_value()) << "the writer stopped early";
    acknowledged.insert(std::stoul(*line));
  }
  writer.kill_hard();
  // Writes acknowledged between the last read and the kill are still in the pipe.
  while (auto line = writer.line()) acknowledged.insert(std::stoul(*line));
  const int status = writer.wait();
  // The child must have died from the kill rather than ending by itself.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // The file is checked as the killed writer left it, then again after a new Database has opened
  // it, and every acknowledged value must be present.
  EXPECT_EQ(integrity_check(dir_ / Database::kFileName), "ok");
  Database after(dir_);
  expect_flood_values(after, "Killed", acknowledged);
  EXPECT_EQ(integrity_check(dir_ / Database::kFileName), "ok");
}

// Four threads share db_, each writing and reading back 100 values in its own key, T0 to T3.
// Afterwards exactly four children exist: index 3 is present and index 4 is past the end.
TEST_F(RegistryTest, ThreadsShareOneDatabase) {
  constexpr int kThreads = 4;
  constexpr std::uint32_t kWrites = 100;
  std::vector<std::thread> threads;
  // There is one counter per thread, each touched only by its own thread, so no lock is needed.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &failures] {
      for (std::uint32_t n = 0; n < kWrites; ++n) {
        Key key;
        // u'0' + t gives the names T0 to T3.
        const auto path = u"\\REGISTRY\\MACHINE\\SYSTEM\\Threads\\T" + std::u16string(1, static_cast<char16_t>(u'0' + t));
        Bytes buffer(4);
        ValueInfo info;
        if (db_->open_key(path, Disposition::kOpenOrCreate, key) != nt::kSuccess ||
            db_->set_value(key, flood_value(n), kNumber, number_data(n)) != nt::kSuccess ||
            db_->query_value(key, flood_value(n), buffer, info) != nt::kSuccess || buffer != number_data(n)) {
          ++failures[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  Key threads_key;
  ASSERT_EQ(db_->open_machine_key(u"SYSTEM\\Threads", threads_key), win::kSuccess);
  std::u16string name;
  EXPECT_EQ(db_->enumerate_subkey(threads_key, kThreads - 1, name), nt::kSuccess);
  EXPECT_EQ(db_->enumerate_subkey(threads_key, kThreads, name), nt::kNoMoreEntries);
}

}  // namespace
}  // namespace zyn::reg::test
