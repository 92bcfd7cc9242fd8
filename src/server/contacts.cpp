// Contacts, friend requests with their chats, and the blacklist.
#include <algorithm>

#include "server/areas.h"
#include "server/built_sql.h"

namespace server {
namespace {

using wire::CONTACT_REQUEST_STATE_AGREE;
using wire::CONTACT_REQUEST_STATE_APPLY;

// Each optional data::Contact field becomes "key = COALESCE(:key, key)", so a field the request
// leaves out keeps the stored value.
constexpr Sql kUpdateContact = Built<[] {
  return "UPDATE contacts SET " + SetWhenGiven<data::Contact>() +
         "version = :version, utime = :now WHERE user_addr = :user_addr AND contact_addr = :contact_addr";
}>();

// Adds the contact or changes the fields the request sends; answers the
// owner's new contact version.
std::int64_t WriteContact(Transaction& tx, const data::Contact& contact) {
  RequireUser(tx, contact.UserAddr, "user_addr");
  Require(!contact.ContactAddr.empty(), "contact_addr is required");
  Require(contact.ContactAddr != contact.UserAddr, "a user cannot be its own contact");
  RequireIn(contact.RoleType, {wire::CONTACT_ROLE_TYPE_USER, wire::CONTACT_ROLE_TYPE_GROUP}, "role_type");
  RequireIn(contact.State, {wire::CONTACT_STATE_FRIEND, wire::CONTACT_STATE_STRANGER, wire::CONTACT_STATE_BLACKLIST},
            "state");
  RequireIn(contact.Disturb, {wire::DISTURB_OFF, wire::DISTURB_ON, wire::DISTURB_ON_AT}, "disturb");
  // The role comes from the request, else from the stored row, else defaults to user. It decides
  // whether contact_addr must name a group or a user.
  const std::int64_t role =
      contact.RoleType.value_or(tx.Row<std::int64_t>("SELECT role_type FROM contacts WHERE user_addr = ?1 AND "
                                                     "contact_addr = ?2",
                                                     contact.UserAddr, contact.ContactAddr)
                                    .value_or(wire::CONTACT_ROLE_TYPE_USER));
  if (role == wire::CONTACT_ROLE_TYPE_GROUP) {
    RequireGroup(tx, contact.ContactAddr, "contact_addr");
  } else {
    RequireUser(tx, contact.ContactAddr, "contact_addr");
  }
  // The version is taken before both writes, so a new row and a changed one carry it alike.
  const std::int64_t version = NextUserVersion(tx, contact.UserAddr, UserList::Contacts);
  const auto now = Param("now", tx.Now());
  const auto versioned = Param("version", version);
  // Inserts only the keys, ignoring a conflict. The update below then applies the given fields to
  // the new or the stored row.
  tx.Exec("INSERT INTO contacts (user_addr, contact_addr, version, ctime, utime) "
          "VALUES (:user_addr, :contact_addr, :version, :now, :now) ON CONFLICT DO NOTHING",
          Fields(contact), versioned, now);
  tx.Exec(kUpdateContact, Fields(contact), versioned, now);
  return version;
}

std::vector<models::Contacts> ReadContacts(Transaction& tx, const data::QueryContacts& query) {
  RequireUser(tx, query.UserAddr, "user_addr");
  Require(query.Version >= 0, "version must not be negative");
  // Only rows above the client's version, ordered by version and then id, so the last row read
  // gives the version to ask from next. A count of 0 reads every row.
  return tx.Rows<models::Contacts>(
      "SELECT * FROM contacts WHERE user_addr = ?1 AND version > ?2 ORDER BY version, id LIMIT ?3", query.UserAddr,
      query.Version, RowLimit(query.Count));
}

models::ContactRequests requestById(Transaction& tx, std::int64_t id) {
  auto request = tx.Row<models::ContactRequests>("SELECT * FROM contact_requests WHERE id = ?1", id);
  if (!request) throw Refused(kNotFound, "no friend request " + std::to_string(id));
  return std::move(*request);
}

// An address that a request names beside a request number must be one of
// that request's two users.
void requireParty(const models::ContactRequests& request, const std::optional<std::string>& addr) {
  // An absent address passes; a given one must be the sender or the receiver.
  if (addr && *addr != request.FromAddr && *addr != request.ToAddr)
    throw Refused(kForbidden, Quoted(*addr) + " is neither side of friend request " + std::to_string(request.Id));
}

// A request's version is the next contact request version of both its
// users, so that each of them reads it after the version it last saw.
std::int64_t nextRequestVersion(Transaction& tx, std::string_view from, std::string_view to) {
  // For example, with from at 4 and to at 7 the version is 8. NextUserVersion then moves both
  // lists to 8, and the row takes 8.
  const std::int64_t version = std::max(UserVersion(tx, from, UserList::ContactRequests),
                                        UserVersion(tx, to, UserList::ContactRequests)) +
                               1;
  NextUserVersion(tx, from, UserList::ContactRequests, version);
  NextUserVersion(tx, to, UserList::ContactRequests, version);
  return version;
}

// user_addr and from_addr name the row and never change it.
constexpr Sql kUpdateRequest = Built<[] {
  return "UPDATE contact_requests SET " + SetWhenGiven<data::ContactRequest>({"user_addr", "from_addr"}) +
         "version = :version, utime = :now WHERE id = :id";
}>();

// A new request from from_addr to user_addr (asking again updates the one
// there is, back in the state APPLY unless the request gives one), or a
// change of request "id". Agreeing makes the two users each other's
// friends. Answers the request's id.
std::int64_t WriteContactRequest(Transaction& tx, const data::ContactRequest& write) {
  // The state is checked first, on both the new-request path and the change path.
  RequireIn(write.State,
            {CONTACT_REQUEST_STATE_APPLY, CONTACT_REQUEST_STATE_AGREE, wire::CONTACT_REQUEST_STATE_REFUSE,
             wire::CONTACT_REQUEST_STATE_REMOVE},
            "state");
  data::ContactRequest change = write;
  models::ContactRequests request;
  if (write.Id == 0) {
    const std::string from = write.FromAddr.value_or("");
    const std::string to = write.UserAddr.value_or("");
    RequireUser(tx, from, "from_addr");
    RequireUser(tx, to, "user_addr");
    Require(from != to, "a user cannot ask itself");
    // The version starts at 0 and is set by the update below. After a conflict, the select reads
    // the stored row for the pair.
    tx.Exec("INSERT INTO contact_requests (from_addr, to_addr, version, ctime, utime) VALUES (?1, ?2, 0, ?3, ?3) "
            "ON CONFLICT DO NOTHING",
            from, to, tx.Now());
    request = tx.Row<models::ContactRequests>("SELECT * FROM contact_requests WHERE from_addr = ?1 AND to_addr = ?2",
                                              from, to)
                  .value();
    // Without a state, asking again puts the request back to APPLY, whatever state it was in.
    change.State = write.State.value_or(CONTACT_REQUEST_STATE_APPLY);
  } else {
    request = requestById(tx, write.Id);
    // Addresses given beside an id must match the stored row; they never move it to other users.
    if (write.UserAddr && *write.UserAddr != request.ToAddr)
      throw Refused(kForbidden, "friend request " + std::to_string(write.Id) + " is not to " + Quoted(*write.UserAddr));
    if (write.FromAddr && *write.FromAddr != request.FromAddr)
      throw Refused(kForbidden,
                    "friend request " + std::to_string(write.Id) + " is not from " + Quoted(*write.FromAddr));
  }
  // Read before the update, so the check below sees whether this write is the change into AGREE.
  const std::int64_t before = request.State;
  // For a new request, Id was 0; this lets :id in kUpdateRequest name the row.
  change.Id = request.Id;
  requireParty(request, write.OpertAddr);
  const std::int64_t version = nextRequestVersion(tx, request.FromAddr, request.ToAddr);
  // Both users' request lists move on, so each sees the change on their next read.
  tx.Exec(kUpdateRequest, Fields(change), Param("version", version), Param("now", tx.Now()));
  // Only the change into AGREE writes contacts; agreeing again leaves them as they are.
  if (change.State == CONTACT_REQUEST_STATE_AGREE && before != CONTACT_REQUEST_STATE_AGREE) {
    // With no RoleType, WriteContact uses the stored role or user. Each side's contact version
    // moves on separately.
    const auto friends = [&](const std::string& owner, const std::string& other) {
      data::Contact contact;
      contact.UserAddr = owner;
      contact.ContactAddr = other;
      contact.State = wire::CONTACT_STATE_FRIEND;
      WriteContact(tx, contact);
    };
    friends(request.FromAddr, request.ToAddr);
    friends(request.ToAddr, request.FromAddr);
  }
  return request.Id;
}

models::ContactRequests ReadContactRequest(Transaction& tx, const data::QueryContactRequest& query) {
  // An id of 0 names no request, so it is refused before the lookup.
  Require(query.Id != 0, "id is required");
  return requestById(tx, query.Id);
}

// The requests from from_addr and those to to_addr, changed after "version".
std::vector<models::ContactRequests> ReadContactRequests(Transaction& tx, const data::QueryContactRequests& query) {
  // Either side may be left out. Unlike ReadContacts, there is no count limit here.
  Require(query.FromAddr || query.ToAddr, "from_addr or to_addr is required");
  if (query.FromAddr) RequireUser(tx, *query.FromAddr, "from_addr");
  if (query.ToAddr) RequireUser(tx, *query.ToAddr, "to_addr");
  Require(query.Version >= 0, "version must not be negative");
  return tx.Rows<models::ContactRequests>(
      "SELECT * FROM contact_requests WHERE (from_addr = ?1 OR to_addr = ?2) AND version > ?3 ORDER BY version, id",
      query.FromAddr, query.ToAddr, query.Version);
}

// The request a chat belongs to: the one numbered, or without a number the
// latest between the two users, whichever of them asked.
models::ContactRequests chatRequest(Transaction& tx, std::int64_t id, const std::optional<std::string>& user,
                                    const std::optional<std::string>& other) {
  // Refused only when both addresses are given and equal.
  Require(!user || !other || *user != *other, "a user cannot chat with itself");
  // With an id, any address given must be a party to that request.
  if (id != 0) {
    auto request = requestById(tx, id);
    requireParty(request, user);
    requireParty(request, other);
    return request;
  }
  // Without an id, both addresses are required. An empty one is refused by RequireUser with 400.
  const std::string a = user.value_or("");
  const std::string b = other.value_or("");
  RequireUser(tx, a, "user_addr");
  RequireUser(tx, b, "from_addr");
  // The most recently changed request in either direction, with ties broken by the higher id.
  auto request = tx.Row<models::ContactRequests>(
      "SELECT * FROM contact_requests WHERE (from_addr = ?1 AND to_addr = ?2) OR (from_addr = ?2 AND to_addr = ?1) "
      "ORDER BY utime DESC, id DESC LIMIT 1",
      a, b);
  if (!request) throw Refused(kNotFound, "no friend request between " + Quoted(a) + " and " + Quoted(b));
  return std::move(*request);
}

// A line from from_addr to user_addr in the chat of their friend request;
// answers its id.
std::int64_t AddContactRequestChat(Transaction& tx, const data::ContactRequestChat& chat) {
  // Both addresses are required here even when an id is given, because they are stored on the
  // line.
  Require(chat.FromAddr.has_value(), "from_addr is required");
  Require(chat.UserAddr.has_value(), "user_addr is required");
  const auto request = chatRequest(tx, chat.ContactRequestId, chat.UserAddr, chat.FromAddr);
  // A line's version counts the lines of its request, so they number 1, 2, 3 within each request.
  // The addresses are stored as sent.
  return tx
      .Row<std::int64_t>(
          "INSERT INTO contact_request_chats (contact_request_id, from_addr, to_addr, content, ext, version, ctime) "
          "VALUES (?1, ?2, ?3, ?4, COALESCE(?5, ''), "
          "(SELECT COUNT(*) + 1 FROM contact_request_chats WHERE contact_request_id = ?1), ?6) RETURNING id",
          request.Id, chat.FromAddr, chat.UserAddr, chat.Content, chat.Ext, tx.Now())
      .value();
}

std::vector<models::ContactRequestChats> ReadContactRequestChat(Transaction& tx,
                                                                const data::QueryContactRequestChat& query) {
  // Here the addresses are optional, so with an id only those given are checked.
  const auto request = chatRequest(tx, query.ContactRequestId, query.UserAddr, query.FromAddr);
  return tx.Rows<models::ContactRequestChats>(
      "SELECT * FROM contact_request_chats WHERE contact_request_id = ?1 ORDER BY id", request.Id);
}

// One address's entry, or with an empty address the whole list.
std::variant<models::Blacklist, std::vector<models::Blacklist>> ReadBlacklist(Transaction& tx,
                                                                              const data::QueryBlacklist& query) {
  // An empty address lists every entry, ordered by id.
  if (query.Addr.empty()) return tx.Rows<models::Blacklist>("SELECT * FROM blacklist ORDER BY id");
  auto entry = tx.Row<models::Blacklist>("SELECT * FROM blacklist WHERE addr = ?1", query.Addr);
  if (!entry) throw Refused(kNotFound, Quoted(query.Addr) + " is not on the blacklist");
  return std::move(*entry);
}

// Answers the entry's id; adding an address again only touches its time.
std::int64_t AddBlacklist(Transaction& tx, const data::Blacklist& entry) {
  Require(!entry.Addr.empty(), "addr is required");
  // On a conflict, RETURNING gives the stored row's id, so adding an address again answers the
  // same id.
  return tx
      .Row<std::int64_t>("INSERT INTO blacklist (addr, ctime, utime) VALUES (?1, ?2, ?2) "
                         "ON CONFLICT (addr) DO UPDATE SET utime = ?2 RETURNING id",
                         entry.Addr, tx.Now())
      .value();
}

}  // namespace

void AddContactArea(Registry& registry) {
  registry.Add(wire::kWriteContact, WriteContact);
  registry.Add(wire::kReadContacts, ReadContacts, Access::Read);
  registry.Add(wire::kWriteContactRequest, WriteContactRequest);
  registry.Add(wire::kReadContactRequest, ReadContactRequest, Access::Read);
  registry.Add(wire::kReadContactRequests, ReadContactRequests, Access::Read);
  // Both operation names go to ReadBlacklist, whose answer holds either one entry or the whole
  // list.
  registry.AddEither(wire::kReadBlacklist, wire::kReadBlacklistAll, ReadBlacklist, Access::Read);
  registry.Add(wire::kAddBlacklist, AddBlacklist);
  registry.Add(wire::kAddContactRequestChat, AddContactRequestChat);
  registry.Add(wire::kReadContactRequestChat, ReadContactRequestChat, Access::Read);
}

}  // namespace server
