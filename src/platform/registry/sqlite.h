#pragma once
// A thin owner of one SQLite connection: cached statements, typed binds and
// columns, and transactions that roll back unless committed. Failures throw
// SqliteError carrying SQLite's result code.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace zyn::reg {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class SqliteConnection {
 public:
  explicit SqliteConnection(const std::filesystem::path& file);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Runs statements that return no rows worth reading.
  void execute(const char* sql);
  // The prepared form of sql, prepared on first use and kept.
  sqlite3_stmt* cached(const char* sql);
  // Rows changed by the last statement.
  std::int64_t changes() const;
  // Ends an open transaction without its changes; used while a failure unwinds.
  void roll_back() noexcept;
  [[noreturn]] void fail(int code) const;

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

// One use of a cached statement; reset when it goes out of scope.
class SqliteQuery {
 public:
  SqliteQuery(SqliteConnection& connection, const char* sql);
  ~SqliteQuery();
  SqliteQuery(const SqliteQuery&) = delete;
  SqliteQuery& operator=(const SqliteQuery&) = delete;

  SqliteQuery& bind(int index, std::int64_t value);
  SqliteQuery& bind(int index, std::string_view text);
  SqliteQuery& bind(int index, std::span<const std::byte> blob);
  // True while a row is available.
  bool step();
  std::int64_t integer(int column) const;
  std::string_view text(int column) const;
  std::span<const std::byte> blob(int column) const;

 private:
  void check(int code) const;
  SqliteConnection& connection_;
  sqlite3_stmt* statement_;
};

class SqliteTransaction {
 public:
  enum class Kind { kRead, kWrite };
  SqliteTransaction(SqliteConnection& connection, Kind kind);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  void commit();

 private:
  SqliteConnection& connection_;
  bool open_ = true;
};

}  // namespace zyn::reg
