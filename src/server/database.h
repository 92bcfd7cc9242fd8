#pragma once
// The server's storage: SQLite in WAL mode, statements made only from SQL
// text fixed at compile time with every value bound, and one transaction per
// request.
//
// Concurrency: requests run on several threads. Writes share the one write
// connection behind a mutex that a write transaction holds from its first
// statement to its end: SQLite admits one writer at a time whatever we do,
// and the transactions of this server are short. Reads take a read-only
// connection of their own from a pool (WAL lets them read the last commit
// while a write goes on), so they never wait for the mutex. ":memory:"
// exists only inside its one connection, so there reads share the writer's.
// When another process holds the file's write lock, a write transaction
// fails at once with the mutex released, and its request is tried again
// after a pause (BusyPause) until 5 s after it arrived: requests queued
// behind it wait no longer, and none holds a thread while it waits.
//
//   tx.Exec("UPDATE devices SET online = ?3 WHERE user_addr = ?1 AND mid = ?2", addr, mid, online);
//   std::optional<models::Users> user = tx.Row<models::Users>(kSelectUser, addr);
//   tx.Exec(kUpsertUser, Fields(request), Param("now", tx.Now()));   // :addr, :nickname, ..., :now
//
// Rows are read into records through their json field tables: the columns of
// a SELECT stand in the record's field order and are checked by name
// (user_addr for UserAddr), so a column out of place fails loudly instead of
// filling the wrong field.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/codec.h"

struct sqlite3;
struct sqlite3_stmt;

namespace server {

// SQL text known at compile time; no request value can ever become part of
// what a statement does. Prepared statements are cached by the address of
// their text.
class Sql {
 public:
  consteval Sql(const char* text) : text_(text) {}
  const char* text() const { return text_; }

 private:
  const char* text_;
};

// A failure of the storage itself, with SQLite's primary result code. Its
// text is SQLite's message, never the statement's SQL.
struct StorageError : std::runtime_error {
  StorageError(const std::string& what, int code) : std::runtime_error(what), code(code) {}
  // The file stayed locked by another process beyond the busy timeout.
  bool Busy() const;
  // A UNIQUE, NOT NULL, CHECK or foreign key rule of the schema said no.
  bool Constraint() const;
  int code;
};

// A value bound to the parameter :name; a copy, so that
// one made of a temporary can be kept for several statements.
template <class T>
struct Named {
  std::string_view name;
  T value;
};
template <class T>
Named<std::decay_t<T>> Param(std::string_view name, T&& value) {
  return {name, std::forward<T>(value)};
}

// Every field of a record bound by its JSON key: "user_addr" to :user_addr.
// Fields the statement does not name are left out; lists and nested records
// cannot be bound. It refers to the record, like a string_view to its text.
template <class R>
struct RecordFields {
  const R& record;
};
template <json::Record R>
RecordFields<R> Fields(const R& record) {
  return {record};
}

class Statement;

// How a value of type T goes into a parameter and comes out of a column.
// Integers, texts, byte strings and optionals (null when absent) are built
// in; other types specialise it.
template <class T, class Enable = void>
struct Column {};

// A prepared statement in use. One from the cache goes back to it when the
// Statement ends; one prepared because the cached one was busy (the same SQL
// run again while its rows are being read) is finalized.
class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt, bool* inUse) : db_(db), stmt_(stmt), inUse_(inUse) {}
  Statement(Statement&& other) noexcept
      : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), inUse_(other.inUse_) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;
  // Resets the statement and clears its values, ready for the next use.
  ~Statement();

  // Steps to the next row; false once there is none.
  bool Next();

  void BindNull(int index);
  void BindInt(int index, std::int64_t value);
  void BindText(int index, std::string_view value);
  void BindBlob(int index, const std::uint8_t* data, std::size_t size);
  // The index of a named parameter, 0 when the statement has none of that name.
  int ParameterIndex(std::string_view name) const;
  int ParameterCount() const;
  // Fails when a parameter of the statement got no value: a statement and
  // its caller that disagree are a fault of this program, not of a request.
  void CheckAllBound(const std::vector<bool>& bound) const;

  bool IsNull(int column) const;
  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  json::Bytes Blob(int column) const;
  int ColumnCount() const;
  std::string_view ColumnName(int column) const;

  // The current row into a record, column i into the record's field i.
  template <json::Record R>
  void Into(R& record) const {
    int column = 0;
    json::forEachField(record, [&](std::string_view key, auto& member, bool) {
      checkColumn(column, key);
      Column<std::remove_cvref_t<decltype(member)>>::Read(*this, column++, member);
    });
    checkColumnCount(column);
  }

 private:
  void checkColumn(int column, std::string_view key) const;
  void checkColumnCount(int fields) const;
  [[noreturn]] void fail(int rc) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool* inUse_;  // the cache's mark; null for a statement of its own
};

// A value into parameter `index`; anything that reads as text is text.
template <class T>
void BindValue(Statement& s, int index, const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    s.BindText(index, std::string_view(value));
  } else {
    Column<T>::Bind(s, index, value);
  }
}

template <class T>
struct Column<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static void Bind(Statement& s, int index, T value) { s.BindInt(index, static_cast<std::int64_t>(value)); }
  static void Read(const Statement& s, int column, T& out) { out = static_cast<T>(s.Int(column)); }
};
template <>
struct Column<bool> {
  static void Bind(Statement& s, int index, bool value) { s.BindInt(index, value ? 1 : 0); }
  static void Read(const Statement& s, int column, bool& out) { out = s.Int(column) != 0; }
};
template <>
struct Column<std::string> {
  static void Bind(Statement& s, int index, std::string_view value) { s.BindText(index, value); }
  static void Read(const Statement& s, int column, std::string& out) { out = s.Text(column); }
};
template <>
struct Column<json::Bytes> {
  static void Bind(Statement& s, int index, const json::Bytes& value) { s.BindBlob(index, value.data(), value.size()); }
  static void Read(const Statement& s, int column, json::Bytes& out) { out = s.Blob(column); }
};
template <class T>
struct Column<std::optional<T>> {
  static void Bind(Statement& s, int index, const std::optional<T>& value) {
    if (value) {
      Column<T>::Bind(s, index, *value);
    } else {
      s.BindNull(index);
    }
  }
  static void Read(const Statement& s, int column, std::optional<T>& out) {
    if (s.IsNull(column)) {
      out.reset();
    } else {
      Column<T>::Read(s, column, out.emplace());
    }
  }
};

template <class T>
concept Bindable = requires(Statement& s, const T& v) { Column<T>::Bind(s, 1, v); };

class Transaction;

// The pause before a request that `started` then and found the database
// locked by another process tries again; none once it has waited 5 s.
std::optional<std::chrono::milliseconds> BusyPause(std::chrono::steady_clock::time_point started);

// What a request does to the database: a read may take a read-only
// connection and never waits for a writer.
enum class Access { Read, Write };

class Database {
 public:
  // Opens (or creates) the database at `path`, ":memory:" for one that keeps
  // nothing, in WAL mode with the schema in place. Throws StorageError.
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

 private:
  friend class Transaction;
  struct Connection;
  std::unique_ptr<Connection> takeReader();
  void giveBack(std::unique_ptr<Connection> reader);

  const std::string path_;
  // Whether reads get connections of their own (not for ":memory:").
  bool pooled_ = false;
  std::unique_ptr<Connection> connection_;  // the writer
  std::mutex mutex_;                        // held by a write transaction
  std::mutex poolMutex_;
  std::vector<std::unique_ptr<Connection>> idleReaders_;
};

// One request's unit of work. It takes a connection and begins at its first
// statement, so a request that stores nothing never waits for the lock;
// Commit makes its changes durable, and a transaction that ends without
// Commit (a refusal, an error) is rolled back. A read transaction sees one
// committed state throughout and cannot write.
class Transaction {
 public:
  explicit Transaction(Database& db, Access access = Access::Write);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit();

  // The time of the request in milliseconds since 1970, the same for every
  // row it writes.
  std::int64_t Now() const { return now_; }

  // The statement with its values bound: plain values in order to ?1, ?2 ...,
  // Param and Fields by name.
  template <class... A>
  Statement Query(Sql sql, const A&... values) {
    Statement statement = prepare(sql);
    std::vector<bool> bound(static_cast<std::size_t>(statement.ParameterCount()) + 1, false);
    [[maybe_unused]] int position = 0;
    (bindOne(statement, bound, position, values), ...);
    statement.CheckAllBound(bound);
    return statement;
  }

  // Runs the statement to its end.
  template <class... A>
  void Exec(Sql sql, const A&... values) {
    Statement statement = Query(sql, values...);
    while (statement.Next()) {
    }
  }

  // The first row: a record, or the first column as a plain value.
  template <class T, class... A>
  std::optional<T> Row(Sql sql, const A&... values) {
    Statement statement = Query(sql, values...);
    if (!statement.Next()) return std::nullopt;
    return read<T>(statement);
  }

  template <class T, class... A>
  std::vector<T> Rows(Sql sql, const A&... values) {
    Statement statement = Query(sql, values...);
    std::vector<T> rows;
    while (statement.Next()) rows.push_back(read<T>(statement));
    return rows;
  }

 private:
  Statement prepare(Sql sql);

  template <class T>
  static T read(const Statement& statement) {
    T value{};
    if constexpr (json::Record<T>) {
      statement.Into(value);
    } else {
      Column<T>::Read(statement, 0, value);
    }
    return value;
  }

  static void markBound(std::vector<bool>& bound, int index) {
    if (index > 0 && static_cast<std::size_t>(index) < bound.size()) bound[static_cast<std::size_t>(index)] = true;
  }

  template <class T>
  static void bindNamed(Statement& s, std::vector<bool>& bound, std::string_view name, const T& value) {
    std::string parameter = ":";
    parameter += name;
    const int index = s.ParameterIndex(parameter);
    if (index == 0) return;
    BindValue(s, index, value);
    markBound(bound, index);
  }

  template <class T>
  static void bindOne(Statement& s, std::vector<bool>& bound, int& position, const T& value) {
    if constexpr (requires { value.record; }) {
      json::forEachField(value.record, [&](std::string_view key, const auto& member, bool) {
        if constexpr (Bindable<std::remove_cvref_t<decltype(member)>>) bindNamed(s, bound, key, member);
      });
    } else if constexpr (requires { value.name; }) {
      bindNamed(s, bound, value.name, value.value);
    } else {
      ++position;
      BindValue(s, position, value);
      markBound(bound, position);
    }
  }

  void begin();
  void beginWrite();

  Database& db_;
  const Access access_;
  Database::Connection* connection_ = nullptr;  // once begun
  std::unique_ptr<Database::Connection> reader_;
  std::unique_lock<std::mutex> lock_;
  std::int64_t now_;
  bool begun_ = false;
  bool done_ = false;
};

}  // namespace server
