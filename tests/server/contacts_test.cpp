// Contacts, friend requests with their chats, and the blacklist.
#include "server/server_fixture.h"

namespace {

using namespace testsupport;

// Each WriteContact replies with A's contact version after the write, 1 to 3. The third write only
// sets state, yet bee keeps the remark and nickname from the first, so fields that a write leaves
// out keep their stored values.
TEST(ServerContacts, ContactsChangeByFieldAndAreReadAfterAVersion) {
  ServerFixture f;
  f.AddUsers({"A", "B", "C"});
  // bee keeps Id 1 from its first write but takes Version 3 from the state change, so a contact
  // carries the version of its latest write.
  const models::Contacts bee{.Id = 1, .UserAddr = "A", .ContactAddr = "B", .Remark = "bee", .State = 1,
                             .Nickname = "Bob", .Version = 3};
  const models::Contacts cee{.Id = 2, .UserAddr = "A", .ContactAddr = "C", .IsTop = 1, .Version = 2};
  // ReadContacts lists in version order, so cee (version 2) comes before bee (version 3) even
  // though bee's Id is lower. Version 2 leaves only what changed after it, count 1 keeps just the
  // first entry, and count 0 sets no limit. The final ContactVer of 3 shows that the refused
  // writes in between took no version.
  f.Run({
      {"WriteContact", R"({"user_addr":"A","contact_addr":"B","remark":"bee","nickname":"Bob"})", 200, "1"},
      {"WriteContact", R"({"user_addr":"A","contact_addr":"C","is_top":1})", 200, "2"},
      {"WriteContact", R"({"user_addr":"A","contact_addr":"B","state":1})", 200, "3"},
      {"ReadContacts", R"({"user_addr":"A","version":0,"count":0})", 200, Json(std::vector{cee, bee})},
      {"ReadContacts", R"({"user_addr":"A","version":2,"count":0})", 200, Json(std::vector{bee})},
      {"ReadContacts", R"({"user_addr":"A","version":0,"count":1})", 200, Json(std::vector{cee})},
      {"ReadContacts", R"({"user_addr":"B","version":0,"count":0})", 200, "[]"},
      {"WriteContact", R"({"user_addr":"A","contact_addr":"Z"})", 404, R"(no user "Z")"},
      {"WriteContact", R"({"user_addr":"Z","contact_addr":"A"})", 404, R"(no user "Z")"},
      {"WriteContact", R"({"user_addr":"A","contact_addr":"A"})", 400, "its own contact"},
      {"WriteContact", R"({"user_addr":"A"})", 400, "contact_addr is required"},
      {"WriteContact", R"({"user_addr":"A","contact_addr":"G","role_type":1})", 404, R"(no group "G")"},
      {"WriteContact", R"({"user_addr":"A","contact_addr":"B","state":7})", 400, "state 7 is not one of 0, 1, 2"},
      {"WriteContact", R"({"user_addr":"A","contact_addr":"B","role_type":2})", 400, "role_type 2"},
      {"ReadContacts", R"({"user_addr":"A","version":-1,"count":0})", 400, "version must not be negative"},
      {"ReadContacts", R"({"user_addr":"Z","version":0,"count":0})", 404, R"(no user "Z")"},
      {"ReadUserVersion", R"({"user_addr":"A"})", 200,
       Json(models::UserVersions{.Id = 1, .UserAddr = "A", .ContactVer = 3})},
  });
}

// WriteContactRequest replies with the request's Id, both when it makes a new request and when it
// changes one by id. The versions 1 to 4 rise with each write that succeeds.
TEST(ServerContacts, FriendRequestsAreNumberedVersionedForBothUsersAndAgreeingMakesFriends) {
  ServerFixture f;
  f.AddUsers({"A", "B", "C"});
  models::ContactRequests toB{.Id = 1, .FromAddr = "A", .ToAddr = "B", .Content = "hi", .FromNickname = "Ann",
                              .Version = 1};
  const models::ContactRequests toC{.Id = 2, .FromAddr = "A", .ToAddr = "C", .Version = 2};
  // agreed is toB after B accepts it: state 1, B as operator, and version 3, the next after toC's
  // 2.
  models::ContactRequests agreed = toB;
  agreed.State = 1;
  agreed.OpertAddr = "B";
  agreed.Version = 3;
  // again is what asking a second time leaves behind: state back to 0 and the new content at
  // version 4, while OpertAddr still holds B from the agreement.
  models::ContactRequests again = agreed;
  again.State = 0;
  again.Content = "again";
  again.Version = 4;
  // With from_addr and to_addr naming the same user, ReadContactRequests returns requests on
  // either side of that user newer than the given version. Accepting request 1 makes a contact on
  // each side, each at that user's version 1. The 403 rows are checked against the stored request,
  // and the last read finds again unchanged.
  f.Run({
      {"WriteContactRequest", R"({"user_addr":"B","from_addr":"A","content":"hi","from_nickname":"Ann","time":1})",
       200, "1"},
      {"WriteContactRequest", R"({"user_addr":"C","from_addr":"A"})", 200, "2"},
      {"ReadContactRequest", R"({"id":1})", 200, Json(toB)},
      {"ReadContactRequests", R"({"from_addr":"B","to_addr":"B","version":0})", 200, Json(std::vector{toB})},
      {"ReadContactRequests", R"({"from_addr":"A","to_addr":"A","version":1})", 200, Json(std::vector{toC})},
      {"ReadContactRequests", R"({"to_addr":"C","version":0})", 200, Json(std::vector{toC})},
      {"WriteContactRequest", R"({"id":1,"state":1,"opert_addr":"B","time":2})", 200, "1"},
      {"ReadContactRequest", R"({"id":1})", 200, Json(agreed)},
      {"ReadContacts", R"({"user_addr":"B","version":0,"count":0})", 200,
       Json(std::vector{models::Contacts{.Id = 2, .UserAddr = "B", .ContactAddr = "A", .Version = 1}})},
      {"ReadContacts", R"({"user_addr":"A","version":0,"count":0})", 200,
       Json(std::vector{models::Contacts{.Id = 1, .UserAddr = "A", .ContactAddr = "B", .Version = 1}})},
      {"ReadUserVersion", R"({"user_addr":"B"})", 200,
       Json(models::UserVersions{.Id = 2, .UserAddr = "B", .ContactVer = 1, .ContactRequestVer = 3})},
      // Asking again reopens the one request there is.
      {"WriteContactRequest", R"({"user_addr":"B","from_addr":"A","content":"again"})", 200, "1"},
      {"ReadContactRequest", R"({"id":1})", 200, Json(again)},
      {"WriteContactRequest", R"({"id":1,"user_addr":"C","state":1})", 403, R"(friend request 1 is not to "C")"},
      {"WriteContactRequest", R"({"id":1,"from_addr":"C","state":1})", 403, R"(friend request 1 is not from "C")"},
      {"WriteContactRequest", R"({"id":1,"opert_addr":"C"})", 403, R"("C" is neither side of friend request 1)"},
      {"WriteContactRequest", R"({"id":9,"state":1})", 404, "no friend request 9"},
      {"WriteContactRequest", R"({"id":1,"state":4})", 400, "state 4 is not one of 0, 1, 2, 3"},
      {"WriteContactRequest", R"({"from_addr":"A"})", 400, "user_addr is required"},
      {"WriteContactRequest", R"({"user_addr":"Z","from_addr":"A"})", 404, R"(no user "Z")"},
      {"WriteContactRequest", R"({"user_addr":"A","from_addr":"A"})", 400, "cannot ask itself"},
      {"ReadContactRequest", R"({})", 400, "id is required"},
      {"ReadContactRequest", R"({"id":3})", 404, "no friend request 3"},
      {"ReadContactRequests", R"({"version":0})", 400, "from_addr or to_addr is required"},
      {"ReadContactRequests", R"({"from_addr":"Z","version":0})", 404, R"(no user "Z")"},
      {"ReadContactRequest", R"({"id":1})", 200, Json(again)},
  });
}

// A chat finds its request either by contact_request_id or, with id 0, by the two users. The first
// chat goes from B to A and still lands on request 1, which A sent to B, so the pair matches in
// either direction.
TEST(ServerContacts, RequestChatsBelongToTheRequestBetweenTwoUsers) {
  ServerFixture f;
  f.AddUsers({"A", "B", "C"});
  // Chat Ids and versions both count 1 and 2, and empty content is accepted. Reading request 2,
  // which has no chats, gives an empty list, while an unknown id gives 404.
  f.Run({
      {"WriteContactRequest", R"({"user_addr":"B","from_addr":"A"})", 200, "1"},
      {"WriteContactRequest", R"({"user_addr":"A","from_addr":"C"})", 200, "2"},
      // user_addr receives, from_addr writes, as in the request itself.
      {"AddContactRequestChat", R"({"contact_request_id":0,"user_addr":"A","from_addr":"B","content":"hello"})", 200,
       "1"},
      {"AddContactRequestChat", R"({"contact_request_id":1,"user_addr":"B","from_addr":"A","content":""})", 200, "2"},
      {"ReadContactRequestChat", R"({"contact_request_id":0,"user_addr":"B","from_addr":"A"})", 200,
       Json(std::vector{models::ContactRequestChats{.Id = 1, .ContactRequestId = 1, .FromAddr = "B", .ToAddr = "A",
                                                    .Content = "hello", .Version = 1},
                        models::ContactRequestChats{.Id = 2, .ContactRequestId = 1, .FromAddr = "A", .ToAddr = "B",
                                                    .Version = 2}})},
      {"ReadContactRequestChat", R"({"contact_request_id":2})", 200, "[]"},
      {"AddContactRequestChat", R"({"contact_request_id":0,"user_addr":"B","from_addr":"C","content":"x"})", 404,
       R"(no friend request between "B" and "C")"},
      {"AddContactRequestChat", R"({"contact_request_id":1,"user_addr":"C","from_addr":"A","content":"x"})", 403,
       R"("C" is neither side of friend request 1)"},
      {"AddContactRequestChat", R"({"contact_request_id":1,"content":"x"})", 400, "from_addr is required"},
      {"AddContactRequestChat", R"({"contact_request_id":0,"from_addr":"A","content":"x"})", 400,
       "user_addr is required"},
      {"ReadContactRequestChat", R"({"contact_request_id":5})", 404, "no friend request 5"},
      {"AddContactRequestChat", R"({"contact_request_id":0,"user_addr":"A","from_addr":"A","content":"x"})", 400,
       "a user cannot chat with itself"},
      {"ReadContactRequestChat", R"({"contact_request_id":1,"user_addr":"A","from_addr":"A"})", 400,
       "a user cannot chat with itself"},
  });
}

// The blacklist needs no users, since no AddUsers comes first. Adding X a second time returns its
// Id 1 and makes no second entry, and an empty or missing addr reads the whole list in Id order.
TEST(ServerContacts, BlacklistIsOneEntryByAddressOrTheWholeList) {
  ServerFixture f;
  const models::Blacklist x{.Id = 1, .Addr = "X"};
  const models::Blacklist y{.Id = 2, .Addr = "Y"};
  f.Run({
      {"ReadBlacklist", R"({"addr":""})", 200, "[]"},
      {"AddBlacklist", R"({"addr":"X","time":3})", 200, "1"},
      {"AddBlacklist", R"({"addr":"Y"})", 200, "2"},
      {"AddBlacklist", R"({"addr":"X"})", 200, "1"},
      {"ReadBlacklist", R"({"addr":"X"})", 200, Json(x)},
      {"ReadBlacklist", R"({"addr":""})", 200, Json(std::vector{x, y})},
      {"ReadBlacklist", R"({})", 200, Json(std::vector{x, y})},
      {"ReadBlacklist", R"({"addr":"Q"})", 404, R"("Q" is not on the blacklist)"},
      {"AddBlacklist", R"({"addr":""})", 400, "addr is required"},
  });
}

}  // namespace
