/*
 * Wraps one SQLite connection so that every failing call throws SqliteError with an extended
 * result code. Statements are prepared once per SQL pointer and reused: SqliteQuery borrows one,
 * binds, steps and resets it on destruction, so its text and blob views last only until the next
 * step or the query's end. SqliteTransaction brackets work with BEGIN and rolls back in its
 * destructor unless commit() succeeded.
 */
#include "platform/registry/sqlite.h"

#include <string>

namespace zyn::reg {

namespace {

// Other processes may hold the write lock for a while on a loaded machine.
constexpr int kBusyTimeoutMs = 60'000;

}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file) {
  // With NOMUTEX SQLite does no locking of its own on this connection, so it must not be used by
  // two threads at the same time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) {
    std::string what = "cannot open " + file.string() + ": " + sqlite3_errstr(code);
    // SQLite can return a handle even when opening fails, and it must still be closed; the message
    // uses sqlite3_errstr because that needs only the code.
    sqlite3_close(db_);
    throw SqliteError(code, what);
  }
  sqlite3_extended_result_codes(db_, 1);
  // Extended codes let callers tell apart failures such as a read-only file or a full disk; the
  // busy timeout makes lock waits retry for up to a minute before SQLITE_BUSY.
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

SqliteConnection::~SqliteConnection() {
  // Statements are finalized first because sqlite3_close refuses to close a connection that still
  // has unfinalized statements.
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

void SqliteConnection::execute(const char* sql) {
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) fail(code);
}

sqlite3_stmt* SqliteConnection::cached(const char* sql) {
  // The key is the pointer, not the text, so the same SQL at two addresses is prepared twice.
  if (auto found = statements_.find(sql); found != statements_.end()) return found->second;
  sqlite3_stmt* statement = nullptr;
  const int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  // fail() throws before emplace, so a statement that does not prepare is never cached.
  if (code != SQLITE_OK) fail(code);
  statements_.emplace(sql, statement);
  return statement;
}

std::int64_t SqliteConnection::changes() const { return sqlite3_changes64(db_); }

void SqliteConnection::roll_back() noexcept {
  // After some failures SQLite has already ended the transaction itself.
  if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteConnection::fail(int code) const {
  throw SqliteError(code, std::string("system database: ") + sqlite3_errmsg(db_));
}

SqliteQuery::SqliteQuery(SqliteConnection& connection, const char* sql)
    : connection_(connection), statement_(connection.cached(sql)) {}

SqliteQuery::~SqliteQuery() {
  // Resetting and clearing bindings leaves the shared statement ready for the next SqliteQuery on
  // the same SQL.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

void SqliteQuery::check(int code) const {
  if (code != SQLITE_OK) connection_.fail(code);
}

SqliteQuery& SqliteQuery::bind(int index, std::int64_t value) {
  check(sqlite3_bind_int64(statement_, index, value));
  return *this;
}

SqliteQuery& SqliteQuery::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, here and for blobs, so the caller's data need
  // not outlive the call.
  check(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

SqliteQuery& SqliteQuery::bind(int index, std::span<const std::byte> blob) {
  // An empty blob must still be a blob: a null pointer would bind NULL.
  if (blob.empty()) {
    check(sqlite3_bind_zeroblob(statement_, index, 0));
  } else {
    check(sqlite3_bind_blob64(statement_, index, blob.data(), blob.size(), SQLITE_TRANSIENT));
  }
  return *this;
}

bool SqliteQuery::step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  connection_.fail(code);
}

std::int64_t SqliteQuery::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string_view SqliteQuery::text(int column) const {
  const auto* data = sqlite3_column_text(statement_, column);
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
  // The text is fetched before its size, the order SQLite documents; a NULL column gives an empty
  // view.
  if (data == nullptr) return {};
  return {reinterpret_cast<const char*>(data), size};
}

std::span<const std::byte> SqliteQuery::blob(int column) const {
  const auto* data = sqlite3_column_blob(statement_, column);
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
  // A zero-length blob also comes back as a null pointer, so NULL and empty both give an empty
  // span.
  if (data == nullptr) return {};
  return {static_cast<const std::byte*>(data), size};
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection, Kind kind) : connection_(connection) {
  // A writer takes the write lock up front so that it waits for other writers
  // instead of failing when it would upgrade a read.
  connection_.execute(kind == Kind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

SqliteTransaction::~SqliteTransaction() {
  if (open_) connection_.roll_back();
}

void SqliteTransaction::commit() {
  // If COMMIT throws, open_ stays true and the destructor rolls back.
  connection_.execute("COMMIT");
  open_ = false;
}

}  // namespace zyn::reg
