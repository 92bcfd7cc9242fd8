#include "server/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <unordered_map>

#include "server/schema.h"

namespace server {
namespace {

// The version of the schema this server writes into a new database file.
// 2: the message tables lost their row number; files of 1 are refused.
constexpr int kSchemaVersion = 2;

// How long a request waits for a lock held by another process.
constexpr int kBusyTimeoutMs = 5000;
constexpr auto kBusyWait = std::chrono::milliseconds(kBusyTimeoutMs);
// The longest pause between two tries for the write lock.
constexpr auto kLongestPause = std::chrono::milliseconds(20);

std::string errorText(sqlite3* db, std::string_view what) {
  return std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
}

// Column and field names compared without case and underscores: the column
// user_addr is the field UserAddr, msg_id is MsgID.
std::string folded(std::string_view name) {
  std::string out;
  for (const char c : name)
    if (c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

}  // namespace

bool StorageError::Busy() const { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }
bool StorageError::Constraint() const { return code == SQLITE_CONSTRAINT; }

struct Database::Connection {
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
    Cached() = default;
    Cached(const Cached&) = delete;
    Cached& operator=(const Cached&) = delete;
    ~Cached() { sqlite3_finalize(stmt); }
  };

  // Declared before the cache so that the statements are finalized first.
  std::unique_ptr<sqlite3, CloseConnection> db;
  std::unordered_map<const char*, Cached> cache;

  [[noreturn]] void fail(std::string_view what) const {
    throw StorageError(errorText(db.get(), what), sqlite3_errcode(db.get()) & 0xff);
  }

  void execute(const char* sql) const {
    if (sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
  }

  std::int64_t pragma(const char* sql) const {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql, -1, &raw, nullptr) != SQLITE_OK) fail(sql);
    Statement statement(db.get(), raw, nullptr);
    return statement.Next() ? statement.Int(0) : 0;
  }

  Statement statement(Sql sql) {
    Cached& cached = cache[sql.text()];
    if (cached.stmt && !cached.inUse) {
      cached.inUse = true;
      return Statement(db.get(), cached.stmt, &cached.inUse);
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db.get(), sql.text(), -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK)
      fail("cannot prepare a statement");
    if (cached.stmt) return Statement(db.get(), raw, nullptr);
    cached.stmt = raw;
    cached.inUse = true;
    return Statement(db.get(), raw, &cached.inUse);
  }
};

Database::Database(const std::string& path)
    : path_(path), pooled_(path != ":memory:" && !path.empty()), connection_(std::make_unique<Connection>()) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  connection_->db.reset(raw);
  if (rc != SQLITE_OK) connection_->fail("cannot open " + path);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  Connection& c = *connection_;
  // WAL lets readers of other processes work beside our writes. NORMAL
  // syncs at checkpoints, not at every commit: a committed transaction
  // survives a crash of this process, though not of the machine.
  c.execute("PRAGMA journal_mode = WAL");
  c.execute("PRAGMA synchronous = NORMAL");
  c.execute("PRAGMA foreign_keys = ON");
  const std::int64_t version = c.pragma("PRAGMA user_version");
  if (version != 0 && version != kSchemaVersion)
    throw StorageError(path + " has schema version " + std::to_string(version) + ", this server knows " +
                           std::to_string(kSchemaVersion),
                       SQLITE_MISMATCH);
  // Every statement of the schema is "IF NOT EXISTS", so a file from an
  // earlier build gets the tables added since.
  c.execute("BEGIN IMMEDIATE");
  try {
    c.execute(std::string(kSchema).c_str());
    c.execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    c.execute("COMMIT");
  } catch (...) {
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  // From here on a write transaction does not wait for the lock holding the
  // mutex (BusyPause); inside one, WAL needs no other lock.
  sqlite3_busy_timeout(raw, 0);
}

Database::~Database() = default;

std::unique_ptr<Database::Connection> Database::takeReader() {
  {
    const std::lock_guard lock(poolMutex_);
    if (!idleReaders_.empty()) {
      auto reader = std::move(idleReaders_.back());
      idleReaders_.pop_back();
      return reader;
    }
  }
  // The pool grows to the number of reads at work at once.
  auto reader = std::make_unique<Connection>();
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  reader->db.reset(raw);
  if (rc != SQLITE_OK) reader->fail("cannot open the database for reading");
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return reader;
}

void Database::giveBack(std::unique_ptr<Connection> reader) {
  const std::lock_guard lock(poolMutex_);
  idleReaders_.push_back(std::move(reader));
}

Statement::~Statement() {
  if (!stmt_) return;
  if (inUse_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *inUse_ = false;
  } else {
    sqlite3_finalize(stmt_);
  }
}

bool Statement::Next() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(rc);
}

void Statement::fail(int rc) const { throw StorageError(db_ ? sqlite3_errmsg(db_) : "out of memory", rc & 0xff); }

void Statement::BindNull(int index) {
  if (const int rc = sqlite3_bind_null(stmt_, index)) fail(rc);
}
void Statement::BindInt(int index, std::int64_t value) {
  if (const int rc = sqlite3_bind_int64(stmt_, index, value)) fail(rc);
}
void Statement::BindText(int index, std::string_view value) {
  if (const int rc =
          sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8))
    fail(rc);
}
void Statement::BindBlob(int index, const std::uint8_t* data, std::size_t size) {
  // A null pointer would bind NULL; an empty byte string is an empty blob.
  static constexpr std::uint8_t kNone = 0;
  if (const int rc = sqlite3_bind_blob64(stmt_, index, size ? data : &kNone, size, SQLITE_TRANSIENT)) fail(rc);
}

int Statement::ParameterIndex(std::string_view name) const {
  return sqlite3_bind_parameter_index(stmt_, std::string(name).c_str());
}
int Statement::ParameterCount() const { return sqlite3_bind_parameter_count(stmt_); }

void Statement::CheckAllBound(const std::vector<bool>& bound) const {
  for (int i = 1; i <= ParameterCount(); ++i) {
    if (bound[static_cast<std::size_t>(i)]) continue;
    const char* name = sqlite3_bind_parameter_name(stmt_, i);
    std::string what = "no value for parameter ";
    what += name ? std::string(name) : std::to_string(i);
    what += " of: ";
    what += sqlite3_sql(stmt_);
    throw std::logic_error(what);
  }
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }
std::string Statement::Text(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
              : std::string();
}
json::Bytes Statement::Blob(int column) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  return data ? json::Bytes(data, data + sqlite3_column_bytes(stmt_, column)) : json::Bytes();
}
int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }
std::string_view Statement::ColumnName(int column) const { return sqlite3_column_name(stmt_, column); }

void Statement::checkColumn(int column, std::string_view key) const {
  if (column >= ColumnCount())
    throw std::logic_error("no column for field " + std::string(key) + " in: " + sqlite3_sql(stmt_));
  if (folded(ColumnName(column)) != folded(key))
    throw std::logic_error("column " + std::to_string(column) + " is " + std::string(ColumnName(column)) +
                           " where the record has " + std::string(key) + " in: " + sqlite3_sql(stmt_));
}

void Statement::checkColumnCount(int fields) const {
  if (ColumnCount() != fields)
    throw std::logic_error(std::to_string(ColumnCount()) + " columns for a record of " + std::to_string(fields) +
                           " fields in: " + sqlite3_sql(stmt_));
}

Transaction::Transaction(Database& db, Access access)
    : db_(db),
      access_(access),
      lock_(db.mutex_, std::defer_lock),
      now_(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
               .count()) {}

Transaction::~Transaction() {
  if (begun_ && !done_) {
    sqlite3_exec(connection_->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    if (reader_) db_.giveBack(std::move(reader_));
  }
}

void Transaction::begin() {
  if (access_ == Access::Read && db_.pooled_) {
    reader_ = db_.takeReader();
    connection_ = reader_.get();
    connection_->statement("BEGIN").Next();
  } else {
    beginWrite();
  }
  begun_ = true;
}

// IMMEDIATE takes the write lock at once: a transaction that reads first and
// writes later cannot then fail on a lock another process took. It tries
// once: while that process holds the lock, the request waits without the
// mutex (Endpoint runs it again).
void Transaction::beginWrite() {
  lock_.lock();
  db_.connection_->statement("BEGIN IMMEDIATE").Next();
  connection_ = db_.connection_.get();
}

std::optional<std::chrono::milliseconds> BusyPause(std::chrono::steady_clock::time_point started) {
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  const auto pause = std::clamp(waited / 8, std::chrono::milliseconds(1), kLongestPause);
  if (waited + pause > kBusyWait) return std::nullopt;
  return pause;
}

Statement Transaction::prepare(Sql sql) {
  if (done_) throw std::logic_error("statement after the end of the transaction");
  if (!begun_) begin();
  return connection_->statement(sql);
}

void Transaction::Commit() {
  if (!begun_ || done_) return;
  connection_->statement("COMMIT").Next();
  done_ = true;
  if (reader_) db_.giveBack(std::move(reader_));
  if (lock_.owns_lock()) lock_.unlock();
}

}  // namespace server
