/*
 * Checks that the catalogue of remote operation names matches the server's spelling exactly and
 * holds no duplicates, and that the separate list form of the blacklist read posts under the same
 * name as the catalogued one.
 */
#include "wire/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The operation names are the server's; a misspelt one is a request it cannot route.
TEST(Catalogue, NamesEveryRemoteOperationOnceAsTheServerSpellsThem) {
  // The fifty-three names the server routes; any missing, extra or misspelt entry in the catalogue
  // makes the set comparison below fail.
  const std::set<std::string_view> expected = {
      "Ping",
      "ReadUser",
      "WriteUser",
      "ReadUserVersion",
      "WriteContact",
      "ReadContacts",
      "WriteContactRequest",
      "ReadContactRequest",
      "ReadContactRequests",
      "ReadBlacklist",
      "AddBlacklist",
      "AddContactRequestChat",
      "ReadContactRequestChat",
      "WriteDevice",
      "ReadDevice",
      "ReadDevices",
      "RemoveDevice",
      "ReadUserDeviceOnline",
      "WriteUserDeviceOnline",
      "ReadDevPushRec",
      "WriteDevPushRec",
      "ReadOnlineDevice",
      "AddGroup",
      "ReadGroup",
      "ReadGroupVersion",
      "ModifyGroup",
      "AddGroupUser",
      "ReadGroupUser",
      "RemoveGroupUser",
      "ModifyGroupUser",
      "ReadGroupJoinRequest",
      "ReadGroupJoinRequests",
      "WriteGroupJoinRequest",
      "AddSingleMsg",
      "ReadSingleMsg",
      "WriteSingleMsgOp",
      "ClearSingleMsg",
      "AddGroupMsg",
      "ReadGroupMsg",
      "WriteGroupMsgOp",
      "ClearGroupMsg",
      "ReadNearestGroupMsgID",
      "ReadMessageVersion",
      "WriteFavorite",
      "ReadFavorite",
      "ReadFavorites",
      "ReadFavoriteType",
      "ReadFavoriteTypes",
      "AddFavoriteType",
      "RemoveFavoriteType",
      "RemoveFavoriteTypeById",
      "ModifyFavoritePath",
      "ModifyFavoriteType",
  };
  // A set collapses repeats, so a name listed twice in the catalogue leaves the set one smaller
  // than the catalogue.
  const std::set<std::string_view> names(wire::kRpcNames.begin(), wire::kRpcNames.end());
  EXPECT_EQ(names.size(), wire::kRpcNames.size()) << "a name stands twice";
  // Compared as sets, so catalogue order does not matter, only which names are present.
  EXPECT_EQ(names, expected);
}

// The list form of "ReadBlacklist" stands outside the catalogue; it must still
// reach the same operation.
TEST(Catalogue, BlacklistListFormPostsTheSameOperation) {
  // Only the operation names are compared, so the two entries may differ in their other members
  // and still pass.
  EXPECT_EQ(wire::kReadBlacklistAll.name, wire::kReadBlacklist.name);
}

}  // namespace
